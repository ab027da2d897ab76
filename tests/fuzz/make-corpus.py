#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora from the project's own fixtures: the sample route
bundle, small route files and BMP variants like those of the test suites, and the database the
converter writes for the sample. Seeds are rewritten in place; inputs that once crashed live
beside them under names starting with "crash-" and are left alone.

    tests/fuzz/make-corpus.py [path/to/stavora]    (the converter, for the database seeds)
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True  # nothing left behind in scripts/
sys.path.insert(0, os.path.join(root, "scripts"))
from bmp_writer import bmp_of_rows  # noqa: E402
sample = os.path.join(root, "examples", "sample")
corpus = os.path.join(root, "tests", "fuzz", "corpus")
picture_mark = b"\n--picture--\n"


def sj(text):
    return text.encode("cp932")


def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def bmp(rows, **options):
    return bmp_of_rows(rows, **options)


def route_file(lines):
    return sj("\r\n".join(lines) + "\r\n")


dot = ["#..#", ".##."]

# ---- profile: route files and the corners of the profile format
tdf = read(os.path.join(sample, "minato.tdf"))
put("profile", "sample.tdf", tdf)
put("profile", "quotes-blanks.ini",
    sj('[ 路線 ]\r\n 路線名 = "みなと線" \r\nkey=\'one\'\r\nbare\r\n=novalue\r\n'))
put("profile", "cr-only.ini", sj("[a]\rk=1\r[b]\rk=2\r"))
put("profile", "duplicates-case.ini", sj("[Sec]\nKEY=first\nkey=second\n[sec]\nkey=third\n[表]\nソ=x\n"))
put("profile", "long-value.ini", sj("[s]\nk=" + "あ" * 200 + "\n"))
put("profile", "zero-bytes.ini", b"[s]\nk=a\0b\n[t\0u]\nv=1\n")
put("profile", "utf16.ini", b"\xff\xfe" + "[路線]\r\n路線名=線\r\n".encode("utf-16-le"))
put("profile", "utf8-bom.ini", b"\xef\xbb\xbf" + "[路線]\n路線名=線\n".encode("utf-8"))
# Unicode route files with what code page 932 lacks: names that differ only in it or spell
# its "?" form, values of characters beyond the basic plane at the 258-byte limit, lone
# surrogates and an odd last byte; UTF-8 that is no character, cut by the end of the file.
emoji = ("[駅🚉]\r\nk=1\r\n[駅??]\r\nk=2\r\n[駅🚃]\r\nk🚉=3\r\nk??=4\r\n"
         "v=a" + "🚉" * 130 + "\r\nw=" + "港" * 128 + "🚉\r\n")
put("profile", "utf16-emoji.ini", b"\xff\xfe" + emoji.encode("utf-16-le"))
put("profile", "utf16be-emoji.ini", b"\xfe\xff" + emoji.encode("utf-16-be"))
put("profile", "utf8-emoji.ini", b"\xef\xbb\xbf" + emoji.encode("utf-8"))
put("profile", "utf16-surrogates.ini", b"\xff\xfe" + "[s]\r\nk=a".encode("utf-16-le") +
    b"\x00\xd8b\x00\x00\xdc\x00\xd8\x00\xd8\x00\xdc\r\x00\n\x00[\x00\x3d\xd8]\x00!")
put("profile", "utf8-broken.ini", b"\xef\xbb\xbf[s\xf0\x9f]\nk=\x80\xc0\x80\xe3\x81b\xed\xa0\x80"
    b"\xf4\x90\x80\x80\xf5\xe0\x80\xc2\x80\n[t]\nk=\xe3\x41")
put("profile", "integers.ini", b"[n]\na=-1\nb= +12abc\nc=0x1F\nd=99999999999\n")
put("profile", "header-brackets.ini", b"[a]b]\nk=v\n[unclosed\nk=w\n")
# Codes that read as other codes: 髙 as 0xEEE0 and 0xFBFC, ≒ as 0x8790 and 0x81E0, a code that
# is no character, in section and key names, long names and values.
put("profile", "folded-codes.ini",
    b"[\xee\xe0]\nk=\x87\x90\n[\xfb\xfc]\nj=2\n[Station\xee\xe0Name]\nKey\x87\x90Longer=\x85\x40\n"
    b"[s]\n\x81\xe0=1\n\x87\x90=2\n")

# A lead byte at a line's end takes the line break with it; lines that look like headers and
# start no section, in files of CR alone.
put("profile", "lead-byte-line-end-lf.ini", b"[s]\na=\x82\nb=2\nc=3\n[t\x82\n]x\n")
put("profile", "lead-byte-line-end-cr.ini", b"[s]\ra=\x82\rb=2\rc=3\r[t\x82\r]x\r")
put("profile", "cr-only-skipped.ini", b"[a]\r  [b\rk=1\r[c] x\r\x82\r[d\r")

# ---- check: route files with mistakes at lines that decoding moves or CR alone ends
check_route = ["[路線]", "路線名=線", "路線図=p1.bmp", "駅数=1", "駅0001=港", "[港] 駅",
               "駅図=p1.bmp", "時刻表数=1", "時刻表0001=平日", "周辺案内数=0", "[平日",
               "[平日]", "06=05 75"]
for name, lead, brk in (("lf", b";\x82\n;\n", "\n"), ("cr", b";\x82\r;\r", "\r")):
    put("check", "lead-byte-line-end-" + name,
        lead + sj(brk.join(check_route) + brk) + picture_mark + bmp(dot))
put("check", "cr-only-skipped", sj("\r".join(check_route) + "\r") + picture_mark + bmp(dot))

# ---- bmp: the sample's pictures and the variants the reader knows
for name in sorted(os.listdir(sample)):
    if name.endswith(".bmp") and name.isascii():
        put("bmp", name, read(os.path.join(sample, name)))
put("bmp", "reversed-palette.bmp", bmp(dot, palette=((255, 255, 255), (0, 0, 0))))
put("bmp", "os2-core.bmp", bmp(dot, header=12))
put("bmp", "v4.bmp", bmp(dot, header=108))
put("bmp", "top-down.bmp", bmp(dot, top_down=True))
put("bmp", "width-zero.bmp", bmp([""]))
put("bmp", "height-zero.bmp", bmp([]))
put("bmp", "eight-bit.bmp", bmp(dot, bits=8))
put("bmp", "truncated.bmp", bmp(dot)[:70])
put("bmp", "wide-17.bmp", bmp(["#" * 16 + ".", "." * 17]))
put("bmp", "all-black-palette.bmp", bmp(dot, palette=((0, 0, 0), (10, 10, 10))))
# Orange, just light enough to be white (luminance 135); with red and blue weighed the wrong way
# round it would be black (88).
put("bmp", "coloured-palette.bmp", bmp(dot, palette=((0, 0, 0), (255, 100, 0))))
put("bmp", "os2-huffman.bmp", bmp(dot, header=64, compression=3))
put("bmp", "os2-short-header.bmp", bmp(dot, header=16))
put("bmp", "v5.bmp", bmp(dot, header=124))
put("bmp", "unknown-header.bmp", bmp(dot, header=100))
put("bmp", "rle.bmp", bmp(dot, compression=1))
put("bmp", "one-entry-palette.bmp", bmp(dot, palette=((255, 255, 255),), colours=1))
put("bmp", "rows-far-away.bmp", bmp(dot, gap=4096))

# ---- hour_line: departures, notes, the 60-entry limit, long notes
for i, line in enumerate([
        "05 25 45", "08(快速) 18 28", "23 43(終電)", "00 20 40", "",
        " ".join("%02d" % (m % 60) for m in range(70)), "5(" + "あ" * 140 + ")",
        "7(unclosed note", "()( )12(a)(b)", "999 256 -1 1.5"]):
    put("hour_line", "%02d.txt" % i, sj(line))

# ---- import: the sample bundle with its pictures as p1.bmp, p2.bmp, ...; small route files
def bundle(tdf_bytes, pictures):
    return tdf_bytes + b"".join(picture_mark + p for p in pictures)


names = []
def renumber(match):
    name = match.group(2)
    if name not in names:
        names.append(name)
    return match.group(1) + ("p%d.bmp" % (names.index(name) + 1)).encode()


sample_tdf = re.sub(rb"(=)([^\r\n=]+\.bmp)", renumber, tdf)
put("import", "sample", bundle(sample_tdf, [read(os.path.join(sample, n.decode("cp932")))
                                            for n in names]))
put("import", "windows-names", bundle(route_file([
    "[路線]", "路線名=線", "路線図=P1.BMP", "駅数=2", "駅0001=駅", "駅0002=駅",
    "[駅]", "駅図=.\\p2.bmp", "時刻表数=1", "時刻表0001=表", "周辺案内数=1",
    "周辺案内0001案内名=案内", "周辺案内0001案内図=p1.bmp", "周辺案内0001案内文=文",
    "[表]", "06=05 35(快)", "23=59", "00=10"]), [bmp(dot), bmp(dot, header=12)]))
put("import", "missing-values", bundle(route_file(["[路線]", "路線名=", "駅数=300",
                                                   "駅0001=", "[]", "時刻表数=2"]), []))
put("import", "bad-picture", bundle(route_file(["[路線]", "路線名=線", "路線図=p1.bmp"]),
                                    [bmp(dot, bits=8)]))
put("import", "coded-picture", bundle(route_file(["[路線]", "路線名=線", "路線図=p1.bmp",
                                                  "駅数=1", "駅0001=駅", "[駅]", "駅図=p2.bmp"]),
                                      [bmp(dot, palette=((0, 0, 0),), colours=1),
                                       bmp(dot, header=64, compression=3)]))
put("import", "empty", b"")
for site in (9, 40, 77):
    put("import", "sample-fail-%d" % site, b"#fail %d\n" % site + read(os.path.join(
        corpus, "import", "seed-sample")))

# ---- dump: the database of the sample, the smallest database, and a cut one
stavora = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "bin", "stavora")
if os.access(stavora, os.X_OK):
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([stavora, "convert", "--out", out, os.path.join(sample, "minato.tdf")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        database = read(os.path.join(out, "StavoraDB.PDB"))
    put("dump", "sample.pdb", database)
    put("dump", "cut.pdb", database[:600])
else:
    print("no converter at %s: database seeds left as they are" % stavora, file=sys.stderr)
name = b"StavoraDB".ljust(32, b"\0")
header = name + struct.pack(">HHIIIIII", 8, 1, 0x06D144AE, 0x06D144AE, 0, 0, 0, 0) + b"DataSTVR"
header += struct.pack(">IIH", 0, 0, 2)
smallest = header + struct.pack(">IBBH", 96, 0x40, 0, 0) + struct.pack(">IBBH", 100, 0x40, 0, 1)
smallest += b"\0\0" + b"\0\x01\0\x01" + b"\x03abc" + b"\0\0" + b"\0" * 6
assert len(smallest) == 112
put("dump", "smallest.pdb", smallest)
put("dump", "wrong-type.pdb", smallest[:60] + b"TEXTSTVR" + smallest[68:])

# Databases laid out byte by byte, for what no store holds: records after the header, the record
# list and the gap, as the converter lays them out.
def database(records):
    head = name + struct.pack(">HHIIIIII", 8, 1, 0x06D144AE, 0x06D144AE, 0, 0, 0, 0) + b"DataSTVR"
    head += struct.pack(">IIH", 0, 0, len(records))
    offset = len(head) + 8 * len(records) + 2
    for number, record in enumerate(records):
        head += struct.pack(">IBBH", offset, 0x40, 0, number)
        offset += len(record)
    return head + b"\0\0" + b"".join(records)


def text_field(data):
    return bytes([len(data)]) + data


def numbers(values):
    return struct.pack(">H", len(values)) + b"".join(struct.pack(">H", v) for v in values)


def hour(number, departures):
    """An hour of (minute, note) departures, a note of None for none."""
    out = bytes([number, len(departures)])
    for minute, note in departures:
        out += bytes([minute, 0]) if note is None else bytes([minute, 1]) + text_field(note)
    return out


no_picture = b"\0" * 6


def one_route(stations):
    """A route "r" of (name, map, timetables, guides) stations, timetables as (name, hours), guides
    as (name, picture, text), numbered in the order the converter writes them."""
    records = [numbers([1]), b""]
    station_numbers = []
    for station, picture, timetables, guides in stations:
        number = len(records)
        station_numbers.append(number)
        first = number + 1
        records.append(text_field(station) + numbers(list(range(first, first + len(timetables))))
                       + numbers(list(range(first + len(timetables),
                                            first + len(timetables) + len(guides)))) + picture)
        for timetable, hours in timetables:
            records.append(text_field(timetable) + bytes([len(hours)]) + b"".join(hours))
        for guide, guide_picture, guide_text in guides:
            records.append(text_field(guide) + guide_picture + text_field(guide_text))
    records[1] = text_field(b"r") + numbers(station_numbers) + no_picture
    return database(records)


# A picture of 65,535 x 65,535 that holds no bytes: refused before any BMP is made.
huge = database([numbers([1]), text_field(b"fake") + numbers([]) +
                 struct.pack(">HHH", 0, 65535, 65535)])
assert len(huge) == 113
put("dump", "huge-picture.pdb", huge)
# A timetable, the last record, cut off after a note's mark.
put("dump", "note-cut.pdb", one_route([(b"s", no_picture, [(b"t", [b"\x05\x01\x0a\x01"])], [])]))
for count in (255, 256):
    put("dump", "stations-%d.pdb" % count,
        one_route([(b"s%d" % (i + 1), no_picture, [], []) for i in range(count)]))
# Hour lines of 258 and 259 bytes as a person writes them; the second is written short.
put("dump", "hour-lines.pdb", one_route([(b"s", no_picture, [(b"t", [
    hour(5, [(0, b"n" * 251), (7, None)]), hour(6, [(0, b"n" * 252), (7, None)])])], [])]))
put("dump", "single-bytes.pdb", one_route([(b"s\x80", no_picture, [
    (b"t\xa0", [hour(5, [(1, b"\xfd\xfe\xff"), (2, b"\x80")])])],
    [(b"g", no_picture, b"\xff\xfe\x80\xa0\xfd")])]))
# Two stations whose names are one character held twice: one section to the reader.
put("dump", "folded-names.pdb", one_route([
    (b"\xee\xe0", struct.pack(">HHH", 4, 16, 2) + b"\x81" * 4, [], []),
    (b"\xfb\xfc", no_picture, [], [])]))
put("dump", "control-names.pdb", one_route([(b"a\x1b[31mb\nc", no_picture, [
    (b"t", [hour(5, [(1, b"n\x07")])])], [(b"g", no_picture, b"x\ry\x9b")])]))

# ---- extract: the dump seeds as databases that stand ("PDB\n" first), and store recipes: each
# byte picks a count, a name (alike but for case or blanks, quoted, the route's own section,
# any bytes), a minute, a note or a picture's size
for name in ("sample.pdb", "cut.pdb", "smallest.pdb", "wrong-type.pdb", "huge-picture.pdb",
             "note-cut.pdb", "stations-255.pdb", "stations-256.pdb", "hour-lines.pdb",
             "single-bytes.pdb", "folded-names.pdb", "control-names.pdb"):
    path = os.path.join(corpus, "dump", "seed-" + name)
    if os.path.exists(path):
        put("extract", name, b"PDB\n" + read(path))
put("extract", "recipe-collisions", bytes([2, 0, 3, 3, 0, 1, 2, 1, 2, 2, 1, 0, 1, 2, 0, 13,
                                           4, 9, 5, 2, 7, 1, 0, 30, 0, 2, 0, 1, 5, 0, 2]))
put("extract", "recipe-quotes", bytes([1, 4, 1, 5, 2, 2, 2, 3, 1, 6, 1, 4, 5, 2, 1, 2, 1, 1, 8,
                                       9, 0, 4, 5, 2]))
put("extract", "recipe-long-notes", bytes([1, 0, 0, 1, 0, 0, 1, 13, 3, 0xFF, 0, 0, 0xFF, 0xF3,
                                           0x41, 0x42, 0x43]) + b"\x07" * 200)
put("extract", "recipe-any-bytes", bytes(range(256)) + bytes(range(255, -1, -1)))

# ---- zip: feeds' zips as Python's zipfile writes them (stored, deflated, empty, in a folder,
# with a comment; with data descriptors when written to a stream; zip64 local headers), one of
# zip64 records throughout, laid out here, and damaged ones
import io  # noqa: E402
import zipfile  # noqa: E402
import zlib  # noqa: E402


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def feed_zip(target, comment=b"", zip64=False):
    with zipfile.ZipFile(target, "w") as z:
        def entry(name, data, method):
            info = zipfile.ZipInfo(name, (2025, 4, 21, 12, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)
        entry("agency.txt", b"agency_id,agency_name\r\n1,\xe6\xb8\xaf\r\n", zipfile.ZIP_STORED)
        entry("stops.txt", b"stop_id,stop_lat,stop_lon\n" + b"1,35.68,139.76\n" * 40,
              zipfile.ZIP_DEFLATED)
        entry("empty.txt", b"", zipfile.ZIP_DEFLATED)
        entry("feed/../routes.txt", b"route_id\nR1\n", zipfile.ZIP_DEFLATED)
        z.comment = comment


def zip_bytes(**options):
    out = io.BytesIO()
    feed_zip(out, **options)
    return out.getvalue()


plain = zip_bytes()
put("zip", "feed.zip", plain)
put("zip", "commented.zip", zip_bytes(comment=b"PK\x05\x06 a comment"))
put("zip", "zip64-local.zip", zip_bytes(zip64=True))
stream = Unseekable()
feed_zip(stream)
put("zip", "descriptors.zip", bytes(stream.data))


def zip64_records(name, data):
    """One deflated entry whose sizes and offset live only in zip64 fields, and the zip64 end
    record and locator."""
    packed = zlib.compress(data, 9)[2:-4]
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0, crc, 0xFFFFFFFF,
                        0xFFFFFFFF, len(name), 20) + name + struct.pack(
        "<HHQQ", 1, 16, len(data), len(packed)) + packed
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0, crc,
                          0xFFFFFFFF, 0xFFFFFFFF, len(name), 28, 0, 0, 0, 0, 0xFFFFFFFF) + name + \
        struct.pack("<HHQQQ", 1, 24, len(data), len(packed), 0)
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central),
                        len(local))
    locator = struct.pack("<IIQI", 0x07064B50, 0, len(local) + len(central), 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return local + central + end64 + locator + end


put("zip", "zip64-records.zip", zip64_records(b"stop_times.txt", b"trip_id,arrival_time\n" * 30))
# A megabyte of zeros in a kilobyte: past the target's limit.
bomb = io.BytesIO()
with zipfile.ZipFile(bomb, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo("shapes.txt", (2025, 4, 21, 12, 0, 0)), b"\0" * (1 << 20),
               zipfile.ZIP_DEFLATED)
put("zip", "bomb.zip", bomb.getvalue())
# The first entry's CRC (central directory) wrong; the directory's entry count one too many.
at = plain.index(b"PK\x01\x02")
put("zip", "bad-crc.zip", plain[:at + 16] + bytes([plain[at + 16] ^ 1]) + plain[at + 17:])
end = plain.rindex(b"PK\x05\x06")
put("zip", "count.zip", plain[:end + 10] + struct.pack("<H", 5) + plain[end + 12:])
put("zip", "cut.zip", plain[:len(plain) // 2] + plain[end:])
