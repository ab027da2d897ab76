#!/usr/bin/env python3
"""Writes the bundled sample route: a fictional coastal line of four stations with weekday and
holiday timetables, notes, area guides and 1-bit pictures drawn here. Run from anywhere; it
rewrites examples/sample/."""
import math
import os
import sys

sys.dont_write_bytecode = True  # nothing left behind in scripts/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmp_writer import bmp  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples', 'sample')


def write_bmp(path, width, height, pixel):
    """A bottom-up 1-bit BMP with a [black, white] palette; pixel(x, y) is True for black."""
    with open(path, 'wb') as f:
        f.write(bmp(width, height, pixel))


def route_map(x, y):
    # A wavy coastline with the line running along it and four station dots.
    coast = 110 + int(12 * math.sin(x / 17.0))
    line = 70 + int(25 * math.sin(x / 40.0))
    stations = [(20, 0), (60, 0), (100, 0), (140, 0)]
    on_dot = any((x - sx) ** 2 + (y - (70 + int(25 * math.sin(sx / 40.0)))) ** 2 < 36
                 for sx, _ in stations)
    return y >= coast or abs(y - line) <= 1 or on_dot or x in (0, 159) or y in (0, 159)


def station_map(seed):
    def pixel(x, y):
        block = ((x // 20) + (y // 20) + seed) % 3 == 0
        road = abs(x - 80) <= 2 or abs(y - 60 - seed * 10) <= 2
        return road or (block and 4 < x % 20 < 16 and 4 < y % 20 < 16) or x in (0, 159) or y in (0, 159)
    return pixel


def guide_picture(kind):
    def pixel(x, y):
        cx, cy = 40, 30
        if kind == 0:   # a lighthouse
            return (abs(x - cx) < 6 + (y - 10) // 8 and 10 < y < 56) or (y > 55)
        if kind == 1:   # a fish
            return ((x - cx) ** 2 / 400.0 + (y - cy) ** 2 / 100.0 < 1) or (x > 58 and abs(y - cy) < x - 58)
        return (x - cx) ** 2 + (y - cy) ** 2 < 400 and (x + y) % 4 < 2   # a round garden
    return pixel


STATIONS = [
    ('港町', '港町駅.bmp', [('港町平日上り', 'weekday'), ('港町休日上り', 'holiday')],
     [('灯台公園', 'lighthouse.bmp', '港を見下ろす白い灯台。展望台は9時から17時まで。')]),
    ('汐見', 'shiomi.bmp', [('汐見平日上り', 'weekday'), ('汐見休日上り', 'holiday')],
     [('汐見市場', 'market.bmp', '朝どれの魚が並ぶ市場。日曜休み。'),
      ('潮風庭園', 'garden.bmp', '海沿いの小さな庭園。')]),
    ('岬', 'misaki.bmp', [('岬平日上り', 'weekday')], []),
    ('終点浜', 'hama.bmp', [('終点浜平日上り', 'weekday'), ('終点浜休日上り', 'holiday')], []),
]


def hours(kind, shift):
    lines = {}
    for h in range(5, 24):
        if kind == 'holiday' and h < 7:
            continue
        step = 10 if 7 <= h <= 9 or 17 <= h <= 19 else 20
        minutes = []
        for m in range((shift + h) % step, 60, step):
            text = '%02d' % m
            if h == 8 and m == minutes_first(shift, step):
                text += '(快速)'
            if h == 23:
                text += '(終電)' if m + step >= 60 else ''
            minutes.append(text)
        lines[h] = ' '.join(minutes)
    return lines


def minutes_first(shift, step):
    return (shift + 8) % step


def main():
    os.makedirs(HERE, exist_ok=True)
    write_bmp(os.path.join(HERE, 'route.bmp'), 160, 160, route_map)
    lines = ['[路線]', '路線名=みなと臨海線', '路線図=route.bmp', '駅数=%d' % len(STATIONS)]
    lines += ['駅%04d=%s' % (i + 1, s[0]) for i, s in enumerate(STATIONS)]
    sections = []
    guide_kinds = {'lighthouse.bmp': 0, 'market.bmp': 1, 'garden.bmp': 2}
    for si, (name, map_file, timetables, guides) in enumerate(STATIONS):
        write_bmp(os.path.join(HERE, map_file), 160, 160, station_map(si))
        sec = ['', '[%s]' % name, '駅図=%s' % map_file, '時刻表数=%d' % len(timetables)]
        sec += ['時刻表%04d=%s' % (k + 1, t[0]) for k, t in enumerate(timetables)]
        sec.append('周辺案内数=%d' % len(guides))
        for k, (gname, gpic, gtext) in enumerate(guides):
            write_bmp(os.path.join(HERE, gpic), 80, 60, guide_picture(guide_kinds[gpic]))
            sec += ['周辺案内%04d案内名=%s' % (k + 1, gname),
                    '周辺案内%04d案内図=%s' % (k + 1, gpic),
                    '周辺案内%04d案内文=%s' % (k + 1, gtext)]
        sections += sec
        for k, (tname, kind) in enumerate(timetables):
            sections += ['', '[%s]' % tname]
            for h, text in sorted(hours(kind, si * 3 + k).items()):
                sections.append('%02d=%s' % (h, text))
    text = '\r\n'.join(lines + sections) + '\r\n'
    with open(os.path.join(HERE, 'minato.tdf'), 'wb') as f:
        f.write(text.encode('cp932'))


if __name__ == '__main__':
    main()
