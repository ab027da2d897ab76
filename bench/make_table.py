#!/usr/bin/env python3
"""Turns the native benchmark's JSON and the Windows drivers' JSON lines into the markdown
tables of bench/RESULTS.md. Usage: make_table.py native.json wine-portable.jsonl
wine-kernel32.jsonl [store-limit.txt]"""
import json
import re
import sys


def load_native(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data['benchmarks']:
        name = re.sub(r'/(real_time|manual_time|min_time:[0-9.]+)', '', b['name'])
        runs[name] = b
    return data['context'], runs


def load_lines(path):
    rows = {}
    sizes = None
    try:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if not line.startswith('{'):
                    continue
                row = json.loads(line)
                if 'record_sizes' in row:
                    sizes = row['record_sizes']
                elif 'operation' in row:
                    rows[(row['operation'], row['bundle'])] = row
    except FileNotFoundError:
        pass
    return sizes, rows


def fmt(value, digits=1):
    if value is None:
        return 'n/a'
    if abs(value) >= 100:
        return '%.0f' % value
    return ('%.' + str(digits) + 'f') % value


def check_scales(native):
    """ns per byte of each CheckScale kind, by the size asked for."""
    scales = {}
    for name, b in native.items():
        parts = name.split('/')
        if parts[0] == 'CheckScale' and len(parts) == 3:
            scales.setdefault(parts[1], {})[int(parts[2])] = b['ns_per_byte']
    return scales


def main():
    context, native = load_native(sys.argv[1])
    sizes32, portable = load_lines(sys.argv[2])
    _, kernel32 = load_lines(sys.argv[3])
    limit = open(sys.argv[4]).read().strip().splitlines() if len(sys.argv) > 4 else []
    sizes64 = json.loads(context.get('record_sizes', '{}'))
    out = []
    w = out.append

    w('Machine: %s, %s CPUs at %s MHz; program built Release; run %s; bundles under `%s`.' % (
        context.get('host_name', 'host'), context.get('num_cpus'), context.get('mhz_per_cpu'),
        context.get('date', '?'), context.get('bundles')))
    w('')
    w('### Native import and export (64-bit, POSIX profile reader)')
    w('')
    w('| Benchmark | route file | time per route | import, MB of route file/s | '
      'with pictures, MB/s | ns per byte | page faults per route | peak RSS | store blocks |')
    w('|---|---:|---:|---:|---:|---:|---:|---:|---:|')
    for name in ['Import/typical', 'Import/large']:
        b = native.get(name)
        if not b:
            continue
        w('| %s | %s KB | %s ms | %s | %s | %s | %s | %s MiB | %s MiB |' % (
            name, fmt(b['file_KB']), fmt(b['ms/route'], 2), fmt(b['route_MB/s'], 2),
            fmt(b['input_MB/s'], 1), fmt(b['ns/byte']), fmt(b['faults/route']),
            fmt(b['peak_rss_MiB']), fmt(b['store_MiB'])))
    store = [n for n in native if n.startswith('ImportStore/')]
    for name in store:
        b = native[name]
        w('| %s (one store) | %s KB | %s ms | %s | %s | %s | %s | %s MiB | %s MiB |' % (
            name, fmt(b['file_KB']), fmt(b['ms/route'], 2), fmt(b['route_MB/s'], 2),
            fmt(b['input_MB/s'], 1), fmt(b['ns/byte']), fmt(b['faults/route']),
            fmt(b['peak_rss_MiB']), fmt(b['store_MiB'])))
    w('')
    w('| Benchmark | database | time per export | export, MB of database/s | ns per byte |')
    w('|---|---:|---:|---:|---:|')
    for name in (['Export/typical', 'Export/large', 'ExportToMemory/typical', 'ExportToMemory/large'] +
                 [n for n in native if n.startswith('ExportStore/')]):
        b = native.get(name)
        if not b:
            continue
        w('| %s | %s MB | %s ms | %s | %s |' % (
            name, fmt(b['db_MB'], 2), fmt(b['real_time'], 2), fmt(b['db_MB/s']),
            fmt(b['ns/byte'])))

    checks = [n for n in native if n.startswith('CheckVsImport/')]
    if checks:
        w('')
        w('### stavora check against the import (the same lines, side by side)')
        w('')
        w('| Set | lines | import | check | x import |')
        w('|---|---:|---:|---:|---:|')
        for name in checks:
            b = native[name]
            w('| %s | %d | %s ms | %s ms | %s |' % (
                name.split('/')[1], b['lines'], fmt(b['import_ms'], 2), fmt(b['check_ms'], 2),
                fmt(b['x_import'], 2)))

    convert = [n for n in native if n.startswith('ConvertVsFloor/')]
    if convert:
        w('')
        w('### Conversion against the floor (import every line, export once, into tmpfs)')
        w('')
        w('| Set | lines | route files | database | floor | conversion | x floor |')
        w('|---|---:|---:|---:|---:|---:|---:|')
        for name in convert:
            b = native[name]
            w('| %s | %d | %s MB | %s MiB | %s ms | %s ms | %s |' % (
                name.split('/')[1], b['lines'], fmt(b['route_MB'], 2), fmt(b['db_MiB'], 2),
                fmt(b['floor_ms'], 2), fmt(b['convert_ms'], 2), fmt(b['x_floor'], 2)))
        full = [n for n in convert if n.endswith('_lines')]
        for name in full:
            b = native[name]
            w('')
            w('Full store (%d lines): peak resident memory of the process %s MiB (%s MiB before '
              'the first import) for a database of %s MiB: %s x its size.' % (
                  b['lines'], fmt(b['peak_rss_MiB']), fmt(b['rss_before_MiB']),
                  fmt(b['db_MiB']), fmt(b['peak_rss_x_db'], 2)))

    extract = [n for n in native if n.startswith('ExtractVsConvert/')]
    if extract:
        w('')
        w('### Extraction against converting its route files back (into tmpfs)')
        w('')
        w('| Set | lines | database | files | extraction | conversion back | x conversion |')
        w('|---|---:|---:|---:|---:|---:|---:|')
        for name in extract:
            b = native[name]
            w('| %s | %d | %s MiB | %d | %s ms | %s ms | %s |' % (
                name.split('/')[1], b['lines'], fmt(b['db_MiB'], 2), b['files'],
                fmt(b['extract_ms'], 2), fmt(b['convert_ms'], 2), fmt(b['x_convert'], 2)))

    w('')
    w('### Cost per byte from 1x to 16x (15, 60, 240 stations)')
    w('')
    w('| Stations | route file | native ns/byte | x of 15 | Wine, portable reader ns/byte | x of 15 '
      '| Wine, kernel32 ns/byte | x of 15 |')
    w('|---:|---:|---:|---:|---:|---:|---:|---:|')
    base = {}
    for stations in [15, 60, 240]:
        key = 'scale%d' % stations
        b = native.get('Import/' + key)
        p = portable.get(('import', key))
        k = kernel32.get(('import', key))
        cells = []
        for label, value in [('n', b['ns/byte'] if b else None),
                             ('p', p['ns_per_byte'] if p else None),
                             ('k', k['ns_per_byte'] if k else None)]:
            if stations == 15:
                base[label] = value
            ratio = value / base[label] if value and base.get(label) else None
            cells += [fmt(value), fmt(ratio, 2)]
        w('| %d | %s KB | %s |' % (stations, fmt(b['file_KB'] if b else None), ' | '.join(cells)))

    w('')
    w('### Profile readers on the same files: time per route')
    w('')
    w('| Bundle | native, POSIX reader | Wine, portable reader | Wine, kernel32 | '
      'kernel32 / portable (both in Wine) | kernel32 in Wine / native |')
    w('|---|---:|---:|---:|---:|---:|')
    for key in ['typical', 'large', 'scale15', 'scale60', 'scale240']:
        b = native.get('Import/' + key)
        p = portable.get(('import', key))
        k = kernel32.get(('import', key))
        nms = b['ms/route'] if b else None
        pms = p['ms_per_route'] if p else None
        kms = k['ms_per_route'] if k else None
        w('| %s | %s ms | %s ms | %s ms | %s | %s |' % (
            key, fmt(nms, 2), fmt(pms, 1), fmt(kms, 0),
            fmt(kms / pms if kms and pms else None, 1),
            fmt(kms / nms if kms and nms else None, 0)))
    pe = portable.get(('export', 'typical'))
    ke = kernel32.get(('export', 'typical'))
    scales = check_scales(native)
    if scales:
        w('')
        w('### stavora check: time per byte from 10 KB to 10 MB')
        w('')
        sizes = sorted({size for per in scales.values() for size in per})
        w('| Route file | ' + ' | '.join('%s KB' % fmt(size / 1e3, 0) for size in sizes) +
          ' | slowest / fastest |')
        w('|---|' + '---:|' * (len(sizes) + 1))
        for kind, per in scales.items():
            w('| %s | %s | %s |' % (kind, ' | '.join(
                '%s ns' % fmt(per[size]) if size in per else 'n/a' for size in sizes),
                fmt(max(per.values()) / min(per.values()), 2)))

    if pe or ke:
        w('')
        w('Export under Wine (typical line): %s MB/s (portable build), %s MB/s (kernel32 build).'
          % (fmt(pe['db_MBps'] if pe else None), fmt(ke['db_MBps'] if ke else None)))

    w('')
    w('### Memory of the store')
    w('')
    typical64 = native.get('Import/typical', {}).get('store_MiB')
    typical32 = portable.get(('import', 'typical'), {}).get('store_MiB')
    full64 = None
    for name in native:
        if name.startswith('ImportStore/'):
            full64 = native[name].get('store_MiB')
    w('| Build | sizeof Timetable | TimetableHour | Departure | Station | one typical line | '
      'full store (100 lines) |')
    w('|---|---:|---:|---:|---:|---:|---:|')
    for label, sizes, line, full in [('64-bit native', sizes64, typical64, full64),
                                     ('32-bit (i686, under Wine)', sizes32, typical32, None)]:
        if not sizes:
            continue
        w('| %s | %s | %s | %s | %s | %s MiB | %s MiB |' % (
            label, sizes['Timetable'], sizes['TimetableHour'], sizes['Departure'],
            sizes['Station'], fmt(line, 2), fmt(full if full else (line * 100 if line else None))))
    if limit:
        w('')
        w('32-bit full-store check under Wine (portable profile reader):')
        w('')
        for line in limit:
            if not line.startswith('  '):  # the progress lines stay in store-limit.txt
                w('    ' + line)

    w('')
    w('### Goals')
    w('')

    def goal(text, met, detail):
        w('- %s: **%s** (%s)' % (text, 'met' if met else 'missed', detail))

    for name in [n for n in native if n.startswith('CheckVsImport/')]:
        b = native[name]
        goal('Checking %d typical lines within 1.3x importing them' % b['lines'],
             b['x_import'] <= 1.3, '%s x: %s ms against %s ms' % (
                 fmt(b['x_import'], 2), fmt(b['check_ms']), fmt(b['import_ms'])))
    for name in [n for n in native if n.startswith('ConvertVsFloor/') and n.endswith('_lines')]:
        b = native[name]
        goal('Converting %d typical lines within 2x the floor' % b['lines'], b['x_floor'] <= 2,
             '%s x: %s ms against %s ms' % (fmt(b['x_floor'], 2), fmt(b['convert_ms']),
                                           fmt(b['floor_ms'])))
        goal('Peak resident memory of a full store within 1.5x the database',
             b['peak_rss_x_db'] <= 1.5, '%s MiB for %s MiB: %s x' % (
                 fmt(b['peak_rss_MiB']), fmt(b['db_MiB']), fmt(b['peak_rss_x_db'], 2)))
    for name in [n for n in native if n.startswith('ExtractVsConvert/') and n.endswith('_lines')]:
        b = native[name]
        goal('Extracting the %d-line database takes at most the time of converting it back'
             % b['lines'], b['x_convert'] <= 1,
             '%s x: %s ms against %s ms' % (fmt(b['x_convert'], 2), fmt(b['extract_ms']),
                                           fmt(b['convert_ms'])))
    if limit:
        goal('The i686 build under Wine holds 100 typical lines and keeps the limits',
             any(line.startswith('ok:') for line in limit),
             'store limit check: ' + limit[-1])
    for kind, per in scales.items():
        ratio = max(per.values()) / min(per.values())
        goal('Checking %s route files in time linear in their size' % kind, ratio <= 4,
             'the slowest time per byte from 10 KB to 10 MB %s x the fastest' % fmt(ratio, 2))
    t = native.get('Import/typical')
    if t:
        goal('Native import >= 50 MB/s of route file', t['route_MB/s'] >= 50,
             '%s MB/s on the typical line, %s%% of the goal' % (
                 fmt(t['route_MB/s'], 2), fmt(100 * t['route_MB/s'] / 50, 0)))
    e = native.get('Export/typical')
    m = native.get('ExportToMemory/typical')
    if e:
        goal('Native export >= 200 MB/s of database', e['db_MB/s'] >= 200,
             '%s MB/s on the typical line to disk, %s MB/s to tmpfs; %s%% of the goal at best' % (
                 fmt(e['db_MB/s']), fmt(m['db_MB/s'] if m else None),
                 fmt(100 * max(e['db_MB/s'], m['db_MB/s'] if m else 0) / 200, 0)))
    s15, s240 = native.get('Import/scale15'), native.get('Import/scale240')
    if s15 and s240:
        ratio = s240['ns/byte'] / s15['ns/byte']
        goal('Cost per byte within 1.5x from 1x to 16x', ratio <= 1.5,
             '240 stations cost %s x the ns per byte of 15' % fmt(ratio, 2))
    pt, kt = portable.get(('import', 'typical')), kernel32.get(('import', 'typical'))
    if pt and kt and t:
        goal('POSIX reader ahead of kernel32 in Wine', kt['ms_per_route'] > pt['ms_per_route'],
             'typical line: kernel32 %s ms, portable reader in Wine %s ms (%s x), native %s ms' % (
                 fmt(kt['ms_per_route'], 0), fmt(pt['ms_per_route'], 1),
                 fmt(kt['ms_per_route'] / pt['ms_per_route'], 1), fmt(t['ms/route'], 1)))
    print('\n'.join(out))


if __name__ == '__main__':
    main()
