#!/usr/bin/env python3
"""Converts the same route files with the Linux converter and with stavora.exe under Wine, and
checks that both write byte-identical databases and report the same rows, notices and exit
status; then has each dump the first database with its pictures, which must give the same text
and byte-identical PNG files; has each dump files with Japanese names that are no database, or
one whose pictures cannot be drawn, which must give the same messages; then has each extract
every database written into route files and pictures, which must give the same file names (code
page 932 on Windows, UTF-8 on Linux, one name on disk), the same bytes, warnings and exit status,
and convert back to the database; has each check every run's route files (`stavora
check`, in the compilers' form and as JSON), which must give the same findings and exit status;
has each run with a reader of standard output that went away, which must exit 141 quietly
with the database still written; and has each turn the sample GTFS feeds (tests/gtfs, as
folders and as a zip), a feed of loops, branches, frequencies, editions and holidays, and a feed
named through translations.txt into route files (`stavora gtfs`, with --date, --list-editions,
--language and STAVORA_TODAY), which must give the same files, byte for byte, the same messages
and exit status; and has each speak Japanese and English as the user's
settings ask, which must give the same bytes. The runs before that speak the caller's language
(scripts/wine-env.sh: Japanese).

usage: compare_conversions.py WORK_FOLDER LINUX_STAVORA WINDOWS_STAVORA.exe...

Wine's environment (WINEPREFIX, DISPLAY, ...) comes from the caller. Route paths are given
relative to WORK_FOLDER, where both converters run, so the rows name the same files: the
Windows rows as Z:\\... paths, which are mapped back before comparing.
"""
import os
import re
import shutil
import struct
import subprocess
import zipfile
import sys

sys.dont_write_bytecode = True  # nothing left behind in scripts/
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from bmp_writer import bmp  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                      "sample")


def cp932(text):
    return text.encode("cp932")


def make_routes(folder):
    """Writes the route files of the comparison into `folder`; returns the conversion runs,
    each a list of route file names."""
    for name in os.listdir(SAMPLE):
        shutil.copy(os.path.join(SAMPLE, name), folder)
    with open(os.path.join(folder, "minato.tdf"), "rb") as f:
        sample = f.read()

    def variant(name, *replacements):
        data = sample
        for old, new in replacements:
            assert old in data, old
            data = data.replace(old, new, 1)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    # A route map that is not a BMP: the import stops.
    variant("notbmp.tdf", (b"=route.bmp", b"=minato.tdf"))
    # Missing pictures and a missing text: rows, and the import goes on.
    variant("gaps.tdf", (b"=route.bmp", b"=absent.bmp"),
            (cp932("路線名=みなと臨海線"), cp932("路線名=")))
    # A picture named by a path in another folder, with Windows separators.
    os.makedirs(os.path.join(folder, "pictures"), exist_ok=True)
    shutil.copy(os.path.join(SAMPLE, "route.bmp"), os.path.join(folder, "pictures", "map.bmp"))
    variant("subfolder.tdf", (b"=route.bmp", b"=pictures\\map.bmp"))
    # Pictures the reader refuses or reads with care: rows coded (compression 3), a header
    # size neither Windows nor OS/2 defines, a palette of one entry, a folder named as the map.
    with open(os.path.join(SAMPLE, "route.bmp"), "rb") as f:
        plain = f.read()
    offset = struct.unpack_from("<I", plain, 10)[0]

    def picture(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    picture("coded.bmp", plain[:30] + struct.pack("<I", 3) + plain[34:])
    picture("oddheader.bmp", plain[:14] + struct.pack("<I", 100) + plain[18:])
    picture("onecolour.bmp", plain[:2] + struct.pack("<I", len(plain) - 4) + plain[6:10] +
            struct.pack("<I", offset - 4) + plain[14:46] + struct.pack("<I", 1) + plain[50:58] +
            plain[62:])
    variant("coded.tdf", (b"=route.bmp", b"=coded.bmp"))
    variant("oddheader.tdf", (b"=route.bmp", b"=oddheader.bmp"))
    variant("onecolour.tdf", (b"=route.bmp", b"=onecolour.bmp"))
    variant("folder.tdf", (b"=route.bmp", b"=pictures"))
    # A full-size route map: a route record too large for the handheld.
    picture("bigmap.bmp", bmp(1008, 520, lambda x, y: True))
    variant("bigmap.tdf", (b"=route.bmp", b"=bigmap.bmp"))
    # Characters with two codes, written as the other code where the program looks them up:
    # a station named 髙見 (0xFBFC) whose section is written [髙見] with 0xEEE0, a timetable
    # named with ㈱ in its IBM code (0xFA58) whose section has the NEC one (0x878A); and in the
    # texts ≒ of NEC row 13 (0x8790), an IBM Roman numeral (0xFA4A), a code that is no
    # character (0x8540). Windows reads each as its twin, so both converters must find every
    # section and write the same database.
    variant("duplicates.tdf",
            (cp932("駅0002=汐見"), cp932("駅0002=") + b"\xfb\xfc" + cp932("見")),
            (cp932("[汐見]"), b"[\xee\xe0" + cp932("見]")),
            (cp932("時刻表0001=汐見平日上り"), cp932("時刻表0001=") + b"\xfa\x58" + cp932("平日上り")),
            (cp932("[汐見平日上り]"), b"[\x87\x8a" + cp932("平日上り]")),
            (cp932("路線名=みなと臨海線"),
             cp932("路線名=みなと臨海線") + b"\x87\x90\xfa\x4a\x85\x40\xed\x40"),
            (cp932("周辺案内0001案内文=朝どれ"),
             cp932("周辺案内0001案内文=") + b"\xee\xe0\x87\x9a\xfa\x54" + cp932("朝どれ")))
    # A route file with a Japanese name.
    shutil.copy(os.path.join(folder, "minato.tdf"), os.path.join(folder, "港町.tdf"))
    # Unicode route files with what code page 932 lacks: in the route's name, a guide's text
    # and a note ("??" each); in a station's name and its section's, which then is not found
    # (the look-up of "汐見??" does not find [汐見🚉]); a station spelt with "??" of its own,
    # whose section is found.
    text = sample.decode("cp932")
    for old, new in (("路線名=みなと臨海線", "路線名=みなと臨海線🚃"),
                     ("駅0002=汐見", "駅0002=汐見🚉"), ("[汐見]", "[汐見🚉]"),
                     ("駅0003=岬", "駅0003=岬??"), ("[岬]", "[岬??]"),
                     ("展望台は9時から17時まで。", "展望台は9時から17時まで🌊。"),
                     ("08=08(快速)", "08=08(快速🚄)"),
                     # Characters with two codes: each must become the code Windows gives it.
                     ("朝どれの魚", "髙≒∵㈱Ⅰⅰ¬朝どれの魚")):
        assert old in text, old
        text = text.replace(old, new, 1)
    # Mistakes a route author makes, for the check: keys without their zeros, a second section,
    # a count past 255, a minute past 59, full-width digits, a line without "=".
    variant("mistakes.tdf", (cp932("駅0002=汐見"), cp932("駅2=汐見")),
            (cp932("時刻表数=2"), cp932("時刻表数=258")),
            (b"05=05 25 45", b"05=05 75 45\r\n7=10\r\n" + cp932("０５=1 説明なし")),
            (cp932("[汐見]"), cp932("[港町] 重複\r\n駅図=none.bmp\r\n[汐見]")))
    unicode_routes = []
    for name, mark, encoding in (("utf16le.tdf", b"\xff\xfe", "utf-16-le"),
                                 ("utf16be.tdf", b"\xfe\xff", "utf-16-be"),
                                 ("utf8.tdf", b"\xef\xbb\xbf", "utf-8")):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(mark + text.encode(encoding))
        unicode_routes.append(name)
    return [
        ["minato.tdf"],
        ["minato.tdf", "gaps.tdf", "subfolder.tdf"],
        ["notbmp.tdf"],
        ["港町.tdf", "absent.tdf"],
        ["coded.tdf", "oddheader.tdf", "onecolour.tdf", "folder.tdf"],
        ["bigmap.tdf"],
        ["duplicates.tdf", "minato.tdf"],
        unicode_routes,
        ["mistakes.tdf", "minato.tdf"],
    ]


# Wine's own lines of every run, shown when the runs differ: a program Wine could not start says
# why only there.
wine_lines = []


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True)
    # Both converters write the same UTF-8 bytes, lines ending in LF.
    out = result.stdout.decode("utf-8", "backslashreplace")
    err = result.stderr.decode("utf-8", "backslashreplace")
    # Wine's own messages are not the program's.
    lines = err.split("\n")
    wine_lines.extend("%s: %s" % (" ".join(command[:2]), line)
                      for line in lines if line and not line.startswith("stavora"))
    err = "\n".join(line for line in lines if line.startswith("stavora"))
    return result.returncode, out, err


def findings_without_reason(result):
    """A check's exit status and findings with the system's reason left out of a file that
    cannot be read: each system words it its own way."""
    code, out = result[:2]
    return code, re.sub(r"(cannot be (?:opened|read)|開けません|読めません): [^)\"\n]*", r"\1", out)


def compare_checks(routes, runs, linux, windows):
    """Checks each run's route files with every converter, in two forms: the same findings, the
    same exit status."""
    failures = 0
    for number, files in enumerate(runs, 1):
        for form in ("json", "gnu"):
            reference = findings_without_reason(
                run([linux, "check", "--format", form] + files, routes))
            for w in windows:
                result = findings_without_reason(
                    run(["wine", w, "check", "--format", form] + files, routes))
                if result[:2] != reference[:2]:
                    failures += 1
                    print("check of run %d (%s) %s: differs from Linux:\n  %r\n  %r" %
                          (number, form, build_name(w), result[:2], reference[:2]))
        print("check of run %d: %d findings, exit %d" %
              (number, len(reference[1].splitlines()), reference[0]))
    return failures


def unix_rows(out, folder):
    """The rows with Windows paths of Wine's Z: drive written as the Unix paths they are."""
    rows = []
    for line in out.splitlines():
        columns = line.split("\t")
        name = columns[0]
        if name.startswith("Z:\\"):
            name = name[2:].replace("\\", "/")
        rows.append([name] + columns[1:])
    return rows


def unix_notices(err):
    """The notices with a route file's path on Wine's Z: drive, as a warning names it, written as
    the Unix path it is."""
    lines = []
    for line in err.split("\n"):
        if line.startswith("stavora: Z:\\") and ": warning: " in line:
            path, rest = line[len("stavora: Z:"):].split(": warning: ", 1)
            line = "stavora: %s: warning: %s" % (path.replace("\\", "/"), rest)
        lines.append(line)
    return "\n".join(lines)


def without_reader(command, cwd):
    """Runs `command` with standard output a pipe whose reader went away before it started: the
    exit status and the program's lines on standard error."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        result = subprocess.run(command, cwd=cwd, stdout=write_end, stderr=subprocess.PIPE)
    finally:
        os.close(write_end)
    err = result.stderr.decode("utf-8", "backslashreplace")
    return result.returncode, [line for line in err.split("\n") if line.startswith("stavora")]


def compare_closed_pipes(work, linux, windows):
    """A reader that went away: every converter stops quietly with 141; convert still writes the
    whole database, the same as with a reader."""
    folder = os.path.join(work, "pipes")
    os.makedirs(folder)
    shutil.copy(os.path.join(work, "pictures.pdb"), os.path.join(folder, "StavoraDB.PDB"))
    with open(os.path.join(work, "pictures.pdb"), "rb") as f:
        expected = f.read()
    failures = 0
    for command in [[linux]] + [["wine", w] for w in windows]:
        label = build_name(command[-1]) if len(command) > 1 else "linux"
        for arguments in (["--help"], ["dump", "StavoraDB.PDB"],
                          ["convert", "--out", "db", os.path.join(SAMPLE, "minato.tdf")]):
            code, err = without_reader(command + arguments, folder)
            # Nothing but the import's notices, in whichever language the run speaks.
            notices = [line for line in err
                       if not line.endswith(("ｲﾝﾎﾟｰﾄが終了しました。", "ｴｸｽﾎﾟｰﾄが終了しました。"))]
            if code != 141 or notices:
                failures += 1
                print("closed pipe %s %s: exit %d, %r" % (label, arguments[0], code, notices))
        database = os.path.join(folder, "db", "StavoraDB.PDB")
        if not os.path.exists(database) or open(database, "rb").read() != expected:
            failures += 1
            print("closed pipe %s: convert did not write the whole database" % label)
        shutil.rmtree(os.path.join(folder, "db"), ignore_errors=True)
    print("closed pipes: %d converters exit 141 quietly" % (1 + len(windows)))
    return failures


def build_name(executable):
    """build-win/bin/stavora.exe is named by its build folder, build-win."""
    return os.path.basename(os.path.dirname(os.path.dirname(executable)))


def dump_pictures(command, folder):
    """Dumps ../pictures.pdb from `folder` with its pictures into `folder`/pics: the exit status,
    the text (Windows separators in the file names made Unix ones) and every file's bytes."""
    os.makedirs(folder)
    code, out, err = run(command + ["dump", "--pictures", "pics", "../pictures.pdb"], folder)
    files = {}
    pictures = os.path.join(folder, "pics")
    for name in sorted(os.listdir(pictures)) if os.path.isdir(pictures) else []:
        with open(os.path.join(folder, "pics", name), "rb") as f:
            files[name] = f.read()
    return code, out.replace("pics\\", "pics/"), err, files


def compare_pictures(work, linux, windows):
    reference = dump_pictures([linux], os.path.join(work, "pictures-linux"))
    failures = 0 if reference[0] == 0 and reference[3] else 1
    for w in windows:
        label = build_name(w)
        result = dump_pictures(["wine", w], os.path.join(work, "pictures-" + label))
        for what, mine, theirs in zip(("exit status", "text", "errors", "pictures"), result,
                                      reference):
            if mine != theirs:
                failures += 1
                print("pictures %s: %s differs from Linux" % (label, what))
    print("pictures: %d PNG files, exit %d" % (len(reference[3]), reference[0]))
    return failures


def extract_files(command, database, folder):
    """Extracts `database` into `folder`/ex: the exit status, the printed route files, the
    errors, the warnings (Windows separators made Unix ones) and every file's name and
    bytes."""
    os.makedirs(folder)
    shutil.copy(database, os.path.join(folder, "StavoraDB.PDB"))
    result = subprocess.run(command + ["extract", "--out", "ex", "StavoraDB.PDB"], cwd=folder,
                            capture_output=True)
    out = result.stdout.decode("utf-8").replace("\\", "/")
    lines = result.stderr.decode("utf-8").replace("\\", "/").split("\n")
    # Wine's own messages are not the program's.
    errors = [line for line in lines if line.startswith("stavora")]
    warnings = [line for line in lines if line.startswith(("ex/", "StavoraDB.PDB:"))]
    files = {}
    extracted = os.path.join(folder, "ex")
    for name in sorted(os.listdir(extracted)) if os.path.isdir(extracted) else []:
        with open(os.path.join(extracted, name), "rb") as f:
            files[name] = f.read()
    return result.returncode, out, errors, warnings, files


def compare_extractions(work, linux, windows, databases):
    """Extracts each database with every converter; the Linux converter then converts the
    Linux extraction back, which must give the database again when nothing was named lost."""
    failures = 0
    for number, database in databases:
        folder = os.path.join(work, "extract%d" % number)
        reference = extract_files([linux], database, os.path.join(folder, "linux"))
        for w in windows:
            label = build_name(w)
            result = extract_files(["wine", w], database, os.path.join(folder, label))
            names = ("exit status", "route files", "errors", "warnings", "files")
            for what, mine, theirs in zip(names, result, reference):
                if mine != theirs:
                    failures += 1
                    print("extract %d %s: %s differs from Linux:\n  %r\n  %r" %
                          (number, label, what, sorted(mine) if what == "files" else mine,
                           sorted(theirs) if what == "files" else theirs))
        back = os.path.join(folder, "back")
        os.makedirs(back)
        routes = sorted(n for n in reference[4] if n.endswith(".tdf"))
        run([linux, "convert", "--out", back] + routes, os.path.join(folder, "linux", "ex"))
        with open(database, "rb") as f:
            original = f.read()
        again = os.path.join(back, "StavoraDB.PDB")
        same = os.path.exists(again) and open(again, "rb").read() == original
        if reference[0] == 0 and not same:
            failures += 1
            print("extract %d: the route files convert to another database" % number)
        print("extract %d: %d files, %d warnings, exit %d%s" %
              (number, len(reference[4]), len(reference[3]), reference[0],
               ", converts back alike" if same else ""))
    return failures


def mismatched_database(data):
    """The database `data` with its route map one word wider than its bytes: a picture the
    converter never writes, which refuses the database."""
    data = bytearray(data)
    route = struct.unpack_from(">I", data, 78 + 8)[0]  # record 1's offset
    stations = struct.unpack_from(">H", data, route + 1 + data[route])[0]
    picture = route + 1 + data[route] + 2 + 2 * stations
    width = struct.unpack_from(">H", data, picture + 2)[0]
    struct.pack_into(">H", data, picture + 2, width + 16)
    return bytes(data)


def without_reason(result):
    """A run's result with the system's reason left out of its messages: each system words it
    its own way (strerror, FormatMessage in the user's language)."""
    code, out, err = result
    return code, out, re.sub(r"(cannot be opened|開けません): .*", r"\1", err)


def compare_messages(work, linux, windows):
    """Dumps of files named in Japanese, given on the command line (code page 932 on Windows),
    that cannot be opened, are no database, or have a picture that cannot be drawn: each
    message names the file in UTF-8, as the Linux converter does."""
    folder = os.path.join(work, "messages")
    os.makedirs(folder)
    with open(os.path.join(work, "pictures.pdb"), "rb") as f:
        sample = f.read()
    with open(os.path.join(folder, "路線.tdf"), "wb") as f:
        f.write(b"[x]\r\n")
    with open(os.path.join(folder, "駅表.pdb"), "wb") as f:
        f.write(mismatched_database(sample))
    names = ("港町.pdb", "路線.tdf", "駅表.pdb")
    failures = 0
    for name in names:
        arguments = ["dump", "--pictures", "pics", name]
        reference = without_reason(run([linux] + arguments, folder))
        if reference[0] != 1 or name not in reference[2]:
            failures += 1
            print("messages %s: Linux gave exit %d, %r" % (name, reference[0], reference[2]))
        for w in windows:
            code, out, err = without_reason(run(["wine", w] + arguments, folder))
            result = (code, out.replace("pics\\", "pics/"), err)
            for what, mine, theirs in zip(("exit status", "output", "messages"), result,
                                          reference):
                if mine != theirs:
                    failures += 1
                    print("messages %s %s: %s differ from Linux:\n  %r\n  %r" %
                          (name, build_name(w), what, mine, theirs))
    print("messages: %d dumps of files with Japanese names" % len(names))
    return failures


def gtfs_files(command, feed, folder, again=None, options=(), today=None):
    """Runs `gtfs OPTIONS --out out FEED` in `folder` over a copy of `feed` (a folder or a zip),
    as on the day `today` (STAVORA_TODAY, YYYYMMDD) when given, and when `again` gives options, a
    second run with them into the same folder: the exit status, the printed route files and the
    messages of the last run (Windows separators made Unix ones; the notes naming the files of
    the earlier run among them), and every file in the folder, by name and bytes."""
    os.makedirs(folder)
    name = os.path.basename(feed)
    if os.path.isdir(feed):
        shutil.copytree(feed, os.path.join(folder, name))
    else:
        shutil.copy(feed, os.path.join(folder, name))
    env = dict(os.environ)
    env.pop("STAVORA_TODAY", None)
    if today:
        env["STAVORA_TODAY"] = today
    result = subprocess.run(command + ["gtfs"] + list(options) + ["--out", "out", name],
                            cwd=folder, capture_output=True, env=env)
    if again:
        result = subprocess.run(command + ["gtfs"] + again + ["--out", "out", name], cwd=folder,
                                capture_output=True, env=env)
    out = result.stdout.decode("utf-8").replace("\\", "/")
    # Wine's own messages are not the program's.
    err = [line for line in result.stderr.decode("utf-8").replace("\\", "/").split("\n")
           if line.startswith((name, "out"))]
    files = {}
    written = os.path.join(folder, "out")
    for entry in sorted(os.listdir(written)) if os.path.isdir(written) else []:
        with open(os.path.join(written, entry), "rb") as f:
            files[entry] = f.read()
    return result.returncode, out, err, files


def write_large_feed(folder, routes=3, stations=12, trips=1200, headway=60):
    """A feed whose stop_times.txt (about 1.5 MB, CR LF) is read in many blocks on several
    threads: three routes of twelve stations, a trip every minute, each way in turn, all day;
    or as many routes, stations and trips, a trip every `headway` seconds, as asked."""
    os.makedirs(folder)
    tables = {
        "agency.txt": ["agency_id,agency_name,agency_url,agency_timezone",
                       "A,みなと交通,http://x,Asia/Tokyo"],
        "calendar.txt": ["service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
                         "start_date,end_date", "WK,1,1,1,1,1,0,0,20260101,20261231"],
        "stops.txt": ["stop_id,stop_name,stop_lat,stop_lon"],
        "routes.txt": ["route_id,route_short_name,route_long_name,route_type"],
        "trips.txt": ["route_id,service_id,trip_id,trip_headsign,direction_id"],
        "stop_times.txt": ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"],
    }
    for r in range(routes):
        tables["routes.txt"].append("R%d,,港線%d,2" % (r, r))
        for s in range(stations):
            tables["stops.txt"].append("S%d_%d,駅%d-%d,34.%03d,135.%03d" %
                                       (r, s, r, s, r * 50 + s * 3, s * 4))
        for t in range(trips):
            trip, direction = "T%d_%d" % (r, t), t % 2
            tables["trips.txt"].append("R%d,WK,%s,,%d" % (r, trip, direction))
            start = 5 * 3600 + t * headway
            for k in range(stations):
                s = k if direction == 0 else stations - 1 - k
                at = start + k * 150
                time = "%d:%02d:%02d" % (at // 3600, at // 60 % 60, at % 60)
                tables["stop_times.txt"].append("%s,%s,%s,S%d_%d,%d" %
                                                (trip, time, time, r, s, k + 1))
    for name, lines in tables.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))
    return folder


def write_feed(folder, tables):
    """Writes the feed `tables` (each a table's lines) into `folder`, lines ending in LF."""
    os.makedirs(folder)
    for name, lines in tables.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(("\n".join(lines) + "\n").encode("utf-8"))
    return folder


# Japan's public holidays of 2026 that fall from Monday to Friday, which the awkward feed moves
# from its weekday services to its weekend one.
WEEKDAY_HOLIDAYS_2026 = ("20260101", "20260112", "20260211", "20260223", "20260320",
                         "20260429", "20260504", "20260505", "20260506", "20260720",
                         "20260811", "20260921", "20260922", "20260923", "20261012",
                         "20261103", "20261123")


def write_awkward_feed(folder):
    """A feed of the rules the small feeds of the tests hold one by one: a loop, a branch,
    frequencies by headway (exact_times 0) and by schedule (1); two editions of the weekday
    services (January to March, April on) and a weekend service that takes over every national
    holiday through calendar_dates.txt; names in English with their Japanese in translations.txt
    (the GTFS form, by record_id and by field_value)."""
    trips = {  # trip: (route, service, headsign, stops and times)
        "L1": ("LOOP", "WK", "", "A 08:00 B 08:05 C 08:10 D 08:15 A 08:20"),
        "L2": ("LOOP", "WK2", "", "A 08:30 B 08:35 C 08:40 D 08:45 A 08:50"),
        "L3": ("LOOP", "WE", "", "A 09:00 B 09:05 C 09:10 D 09:15 A 09:20"),
        "B1": ("BR", "WK2", "Chiyo", "A 07:00 B 07:05 C 07:10"),
        "B2": ("BR", "WK2", "", "A 07:30 B 07:35 E 07:40 F 07:45"),
        "B3": ("BR", "WK2", "", "A 07:50 B 07:55 C 08:00"),
        "B4": ("BR", "WE", "", "F 10:00 E 10:05 B 10:10 A 10:15"),
        "B5": ("BR", "WK", "", "A 11:00 B 11:05 E 11:10 F 11:15"),
        "F1": ("FQ", "WK2", "", "A 06:00 B 06:04"),
        "F2": ("FQ", "WK2", "", "B 12:00 A 12:04"),
        "F3": ("FQ", "WE", "", "A 06:00 B 06:04"),
    }
    tables = {
        "agency.txt": ["agency_id,agency_name,agency_url,agency_timezone",
                       "K,Kobe Transit,http://x,Asia/Tokyo"],
        "stops.txt": ["stop_id,stop_name,stop_lat,stop_lon",
                      "A,Ashiya,34.70,135.00", "B,Bando,34.70,135.10", "C,Chiyo,34.70,135.20",
                      "D,Daikai,34.75,135.15", "E,Ebisu,34.80,135.10", "F,Fujimi,34.90,135.10"],
        "routes.txt": ["route_id,route_short_name,route_long_name,route_type",
                       "LOOP,,Loop Line,2", "BR,,Branch Line,2", "FQ,,Frequent Line,3"],
        "calendar.txt": ["service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
                         "start_date,end_date",
                         "WK,1,1,1,1,1,0,0,20260101,20260331",
                         "WK2,1,1,1,1,1,0,0,20260401,20261231",
                         "WE,0,0,0,0,0,1,1,20260101,20261231"],
        "calendar_dates.txt": ["service_id,date,exception_type"],
        "trips.txt": ["route_id,service_id,trip_id,trip_headsign,direction_id"],
        "stop_times.txt": ["trip_id,arrival_time,departure_time,stop_id,stop_sequence"],
        "frequencies.txt": ["trip_id,start_time,end_time,headway_secs,exact_times",
                            "F1,06:00:00,08:00:00,600,0", "F2,12:00:00,13:00:00,900,1",
                            "F3,06:00:00,07:00:00,1200,"],
        "translations.txt": ["table_name,field_name,language,translation,record_id,"
                             "record_sub_id,field_value",
                             "stops,stop_name,ja,芦屋,A,,", "stops,stop_name,ja,坂東,,,Bando",
                             "stops,stop_name,ja,千代,,,Chiyo", "stops,stop_name,ja,大開,D,,",
                             "stops,stop_name,ja,恵比須,,,Ebisu",
                             "stops,stop_name,ja,富士見,,,Fujimi",
                             "stops,stop_name,en,Ashiya,A,,",
                             "routes,route_long_name,ja,環状線,LOOP,,",
                             "routes,route_long_name,ja,支線,,,Branch Line",
                             "routes,route_long_name,ja,頻発線,FQ,,",
                             "trips,trip_headsign,ja,千代,,,Chiyo"],
    }
    for day in WEEKDAY_HOLIDAYS_2026:
        weekday = "WK" if day < "20260401" else "WK2"
        tables["calendar_dates.txt"] += ["%s,%s,2" % (weekday, day), "WE,%s,1" % day]
    for trip, (route, service, headsign, stops) in trips.items():
        direction = "1" if trip in ("B4", "F2") else "0"
        tables["trips.txt"].append("%s,%s,%s,%s,%s" % (route, service, trip, headsign, direction))
        words = stops.split()
        for sequence, (stop, time) in enumerate(zip(words[::2], words[1::2]), 1):
            tables["stop_times.txt"].append("%s,%s:00,%s:00,%s,%d" %
                                            (trip, time, time, stop, sequence))
    return write_feed(folder, tables)


def write_gtfs_jp_feed(folder):
    """A feed named in Japanese, its English names in translations.txt's GTFS-JP form."""
    return write_feed(folder, {
        "agency.txt": ["agency_id,agency_name,agency_url,agency_timezone",
                       "A,みなと交通,http://x,Asia/Tokyo"],
        "feed_info.txt": ["feed_publisher_name,feed_publisher_url,feed_lang",
                          "みなと交通,http://x,ja"],
        "stops.txt": ["stop_id,stop_name,stop_lat,stop_lon",
                      "MIN,港町,34.68,135.18", "SHI,汐見,34.69,135.19", "SAN,三宮,34.70,135.20"],
        "routes.txt": ["route_id,route_short_name,route_long_name,route_type",
                       "R1,,みなと線,2"],
        "calendar.txt": ["service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
                         "start_date,end_date", "WK,1,1,1,1,1,0,0,20260101,20261231"],
        "trips.txt": ["route_id,service_id,trip_id,trip_headsign,direction_id",
                      "R1,WK,T1,三宮,0", "R1,WK,T2,,1"],
        "stop_times.txt": ["trip_id,arrival_time,departure_time,stop_id,stop_sequence",
                           "T1,08:05:00,08:05:00,MIN,1", "T1,08:10:00,08:10:00,SHI,2",
                           "T1,08:15:00,08:15:00,SAN,3", "T2,09:00:00,09:00:00,SAN,1",
                           "T2,09:05:00,09:05:00,SHI,2", "T2,09:10:00,09:10:00,MIN,3"],
        "translations.txt": ["trans_id,lang,translation", "港町,en,Minatomachi",
                             "汐見,en,Shiomi", "三宮,en,Sannomiya", "みなと線,en,Minato Line",
                             "港町,ja-Hrkt,みなとまち"],
    })


def compare_gtfs(work, linux, windows):
    """`stavora gtfs` on the sample feeds, as folders and as a zip, and on a feed large enough to
    be read in blocks on threads: every converter writes the same route files and pictures, byte
    for byte, and says the same."""
    feeds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gtfs")
    zipped = os.path.join(work, "minato-feed.zip")
    with zipfile.ZipFile(zipped, "w", zipfile.ZIP_DEFLATED) as z:
        for entry in sorted(os.listdir(os.path.join(feeds, "minato-feed"))):
            z.write(os.path.join(feeds, "minato-feed", entry), "minato-feed/" + entry)
    large = write_large_feed(os.path.join(work, "large-feed"))
    awkward = write_awkward_feed(os.path.join(work, "awkward-feed"))
    japanese = write_gtfs_jp_feed(os.path.join(work, "gtfs-jp-feed"))
    failures = 0
    # Each: the feed, the options of a second run into the folder of the first (its notes naming
    # the earlier files), the options of the first, today, and what the Linux run must say (in
    # its messages, the printed files or a file's bytes), so that no run agrees by failing alike.
    runs = [(os.path.join(feeds, "sample-feed-1"), None, (), None, ()),
            (os.path.join(feeds, "minato-feed"), None, (), None, ()),
            (zipped, None, (), None, ()), (large, None, (), None, ()),
            (os.path.join(feeds, "minato-feed"), ["--route", "YM"], (), None, ()),
            # The edition in force, April on, the other named: 土休日 with every holiday, pictures
            # of three routes.
            (awkward, None, (), "20260601",
             ("2026-01-01", "2026-03-31", "0001-環状線.tdf",
              "0002-支線-route.bmp", cp932("芦屋土休日"), cp932("約10分毎"))),
            # Before April the first edition, the branch's trains of then.
            (awkward, None, (), "20260201", ("2026-04-01", "0002-支線.tdf")),
            (awkward, None, ("--date", "20260211"), "20260601", (cp932("芦屋土休日"),)),
            (awkward, None, ("--list-editions",), "20260601",
             ("2026-01-01", "2026-04-01", "--date")),
            # Every service ended: the last edition, said so.
            (awkward, None, (), "20270105", ("2026-12-31",)),
            (japanese, None, ("--language", "en"), None, ("0001-Minato Line.tdf",)),
            (japanese, None, ("--language", "ko"), None, ('"ko"', "0001-みなと線.tdf"))]
    for number, (feed, again, options, today, said) in enumerate(runs, 1):
        folder = os.path.join(work, "gtfs%d" % number)
        reference = gtfs_files([linux], feed, os.path.join(folder, "linux"), again, options,
                               today)
        if again and len([line for line in reference[2] if line.startswith("out")]) != 2:
            failures += 1
            print("gtfs %d: the second run names %r, not the two earlier route files" %
                  (number, reference[2]))
        everything = ("\n".join(reference[2]) + reference[1] + "\n".join(reference[3])).encode()
        for text in said:
            found = text.encode() if isinstance(text, str) else text
            if found not in everything and not any(found in b for b in reference[3].values()):
                failures += 1
                print("gtfs %d (%s %s): Linux does not say %r" %
                      (number, os.path.basename(feed), " ".join(options), text))
        for w in windows:
            label = build_name(w)
            result = gtfs_files(["wine", w], feed, os.path.join(folder, label), again, options,
                                today)
            names = ("exit status", "route files", "messages", "files")
            for what, mine, theirs in zip(names, result, reference):
                if mine != theirs:
                    failures += 1
                    print("gtfs %d %s: %s differs from Linux:\n  %r\n  %r" %
                          (number, label, what, mine if what != "files" else sorted(mine),
                           theirs if what != "files" else sorted(theirs)))
                    if what == "files":
                        for name in sorted(set(mine) & set(theirs)):
                            if mine[name] != theirs[name]:
                                print("  %s differs" % name)
        print("gtfs %d (%s%s): %d files, exit %d" %
              (number, os.path.basename(feed), "".join(" " + o for o in options),
               len(reference[3]), reference[0]))
    return failures


def speaking(variables):
    """The environment with the variables that choose the language only as `variables` sets
    them."""
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    env.update(variables)
    return env


def compare_languages(work, linux, windows):
    """Every converter in Japanese (LANG=ja_JP.UTF-8) and in English (LC_ALL=C, which wins over
    LANG): the usage and help, check's findings, dump's lines, extract's and convert's messages
    are the same bytes on Linux and Windows, Japanese or English as asked."""
    folder = os.path.join(work, "languages")
    os.makedirs(folder)
    shutil.copy(os.path.join(work, "pictures.pdb"), os.path.join(folder, "StavoraDB.PDB"))
    with open(os.path.join(folder, "short.tdf"), "wb") as f:
        f.write(cp932("[路線]\r\n路線名=みなと\r\n駅数=1\r\n駅1=港町\r\n"))
    commands = (["--help"], ["check", "--help"], ["frob"], ["check", "short.tdf"],
                ["check", "--format", "json", "short.tdf"], ["dump", "StavoraDB.PDB"],
                ["extract", "--out", "ex", "short.tdf"], ["convert", "--out", "db", "short.tdf"])
    settings = ((("LANG", "ja_JP.UTF-8"),), "使い方: stavora", "short.tdf:4:1: warning: 駅1は読まれません",
                "データベース \"StavoraDB\"、", "warning: 駅1には名前も時刻表もありません"), \
               ((("LC_ALL", "C"), ("LANG", "ja_JP.UTF-8")), "usage: stavora",
                "short.tdf:4:1: warning: 駅1 is never read", "database \"StavoraDB\", ",
                "warning: station 1 has no name and no timetable")
    failures = 0
    for variables, *expected in settings:
        env = speaking(dict(variables))
        label = " ".join("%s=%s" % v for v in variables)
        said = ""
        for arguments in commands:
            outputs = []
            for command in [[linux]] + [["wine", w] for w in windows]:
                result = subprocess.run(command + arguments, cwd=folder, env=env,
                                        capture_output=True)
                err = [line for line in result.stderr.decode("utf-8", "backslashreplace").split("\n")
                       if line.startswith("stavora")]
                out = result.stdout.decode("utf-8", "backslashreplace")
                outputs.append((result.returncode, unix_rows(out, folder),
                                unix_notices("\n".join(err))))
            said += "\n".join("\t".join(row) for row in outputs[0][1])
            said += outputs[0][2]
            for w, result in zip(windows, outputs[1:]):
                if result != outputs[0]:
                    failures += 1
                    print("%s %s %s: differs from Linux:\n  %r\n  %r" %
                          (label, " ".join(arguments), build_name(w), result, outputs[0]))
        for text in expected:
            if text not in said:
                failures += 1
                print("%s: the converters do not say %r" % (label, text))
    print("languages: %d commands in Japanese and in English" % len(commands))
    return failures


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    work = os.path.abspath(sys.argv[1])
    linux = os.path.abspath(sys.argv[2])
    windows = [os.path.abspath(w) for w in sys.argv[3:]]
    shutil.rmtree(work, ignore_errors=True)
    routes = os.path.join(work, "routes")
    os.makedirs(routes)
    runs = make_routes(routes)
    databases = []
    failures = 0
    for number, files in enumerate(runs, 1):
        outputs = {}
        converters = [("linux", [linux])] + [(build_name(w), ["wine", w]) for w in windows]
        for label, command in converters:
            # One folder for every converter, so that the export rows name the same file.
            out_folder = os.path.join(work, "out%d" % number)
            os.makedirs(out_folder, exist_ok=True)
            code, out, err = run(command + ["convert", "--out", out_folder] + files, routes)
            database = os.path.join(out_folder, "StavoraDB.PDB")
            data = None
            if os.path.exists(database):
                with open(database, "rb") as f:
                    data = f.read()
                os.remove(database)
                if number == 1 and label == "linux":
                    with open(os.path.join(work, "pictures.pdb"), "wb") as f:
                        f.write(data)
                if label == "linux":
                    kept = os.path.join(work, "database%d.pdb" % number)
                    with open(kept, "wb") as f:
                        f.write(data)
                    databases.append((number, kept))
            outputs[label] = (code, unix_rows(out, routes), unix_notices(err), data)
        reference = outputs["linux"]
        for label, result in outputs.items():
            if label == "linux":
                continue
            names = ("exit status", "rows", "notices", "database")
            for what, mine, theirs in zip(names, result, reference):
                if mine != theirs:
                    failures += 1
                    print("run %d %s: %s differs from Linux:\n  %r\n  %r" %
                          (number, label, what, mine if what != "database" else len(mine or b""),
                           theirs if what != "database" else len(theirs or b"")))
        print("run %d (%s): %d rows, exit %d, database %s" %
              (number, " ".join(files), len(reference[1]), reference[0],
               "%d bytes" % len(reference[3]) if reference[3] else "none"))
    failures += compare_pictures(work, linux, windows)
    failures += compare_messages(work, linux, windows)
    failures += compare_closed_pipes(work, linux, windows)
    failures += compare_extractions(work, linux, windows, databases)
    failures += compare_checks(routes, runs, linux, windows)
    failures += compare_gtfs(work, linux, windows)
    failures += compare_languages(work, linux, windows)
    if failures:
        if wine_lines:
            print("Wine said:\n  " + "\n  ".join(wine_lines))
        sys.exit("%d differences between the Linux and the Windows converter" % failures)
    print("Linux and Windows conversions agree")


if __name__ == "__main__":
    main()
