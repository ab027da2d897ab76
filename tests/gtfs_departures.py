#!/usr/bin/python3
"""An independent reader of a GTFS feed: computes each station's departures with Python's csv
module and datetime, runs `stavora gtfs` on the same feed, reads the route files it wrote, and
compares each station's timetables as multisets of departures (hour key, minute, note).

usage: gtfs_departures.py STAVORA FEED WORKDIR
"""
import collections
import csv
import datetime
import os
import shutil
import subprocess
import sys


def table(feed, name):
    path = os.path.join(feed, name)
    if not os.path.exists(path):
        return []
    with open(path, newline="", encoding="utf-8-sig") as f:
        return [{k.strip(): (v or "").strip() for k, v in row.items() if k is not None}
                for row in csv.DictReader(f)]


def seconds(text):
    h, m, s = text.split(":")
    return int(h) * 3600 + int(m) * 60 + int(s)


def round_half_up(x):
    return int(x + 0.5)


def day(text):
    return datetime.date(int(text[:4]), int(text[4:6]), int(text[6:]))


def service_weekdays(feed):
    """Each service's days of the week on which it runs on at least one date."""
    dates = collections.defaultdict(set)
    for row in table(feed, "calendar.txt"):
        flags = [row[d] == "1" for d in ("monday", "tuesday", "wednesday", "thursday", "friday",
                                         "saturday", "sunday")]
        d, end = day(row["start_date"]), day(row["end_date"])
        dates[row["service_id"]]  # a service of no date is still one
        while d <= end:
            if flags[d.weekday()]:
                dates[row["service_id"]].add(d)
            d += datetime.timedelta(days=1)
    for row in table(feed, "calendar_dates.txt"):
        if row["exception_type"] == "1":
            dates[row["service_id"]].add(day(row["date"]))
        else:
            dates[row["service_id"]].discard(day(row["date"]))
    return {s: frozenset(d.weekday() for d in ds) for s, ds in dates.items()}


def expected_departures(feed, station_orders):
    """{route position: {station name: [sorted departures of each timetable]}}"""
    stops = {row["stop_id"]: row for row in table(feed, "stops.txt")}

    def station(stop_id):
        parent = stops[stop_id].get("parent_station", "")
        return parent if parent in stops else stop_id

    def name(stop_id):
        return stops[stop_id]["stop_name"] or stop_id

    weekdays = service_weekdays(feed)
    trips = {row["trip_id"]: row for row in table(feed, "trips.txt")
             if weekdays.get(row["service_id"])}
    times = collections.defaultdict(list)
    for row in table(feed, "stop_times.txt"):
        if row["trip_id"] in trips:
            times[row["trip_id"]].append(row)
    starts = collections.defaultdict(list)
    for row in table(feed, "frequencies.txt"):
        starts[row["trip_id"]].append((seconds(row["start_time"]), seconds(row["end_time"]),
                                       int(row["headway_secs"]), row.get("exact_times", "") == "1"))
    by_route = collections.defaultdict(list)
    for trip_id, rows in times.items():
        rows.sort(key=lambda r: int(r["stop_sequence"]))
        visits = []  # (station, time, picked up)
        for r in rows:
            t = seconds(r["departure_time"] or r["arrival_time"])
            visit = (station(r["stop_id"]), t, r.get("pickup_type", "") != "1")
            if visits and visits[-1][0] == visit[0]:
                visits[-1] = visit
            else:
                visits.append(visit)
        if len(visits) >= 2:
            by_route[trips[trip_id]["route_id"]].append((trip_id, visits))
    routes = [row["route_id"] for row in table(feed, "routes.txt") if by_route[row["route_id"]]]
    result = {}
    for position, route in enumerate(routes, 1):
        order = station_orders[position]
        route_trips = by_route[route]
        given = all(trips[t].get("direction_id", "") in ("0", "1") for t, _ in route_trips)
        groups = collections.defaultdict(list)  # (station, days, direction) -> departures
        arrivals = collections.defaultdict(list)  # (station, days) -> arrival times
        reach = collections.defaultdict(int)  # where trips go -> the most stops of one
        for trip_id, visits in route_trips:
            trip = trips[trip_id]
            if given:
                direction = int(trip.get("direction_id"))
            else:
                steps = [order.index(name(b[0])) - order.index(name(a[0]))
                         for a, b in zip(visits, visits[1:])]
                along = sum((s > 0) - (s < 0) for s in steps)
                direction = 0 if along >= 0 else 1
            first = visits[0][1]
            # (shift, headway of the note on a run's first departure by headway, or 0)
            shifts = [(0, 0)]
            if starts[trip_id]:
                shifts = [(s - first, h if s == a and not exact else 0)
                          for a, b, h, exact in starts[trip_id] for s in range(a, b, h)]
            # Where a trip goes: its headsign, else its last stop's name.
            sign = trip.get("trip_headsign", "") or name(visits[-1][0])
            reach[sign] = max(reach[sign], len(visits))
            for stop, t, picked in visits[:-1]:
                if not picked:
                    continue
                key = (stop, weekdays[trip["service_id"]], direction)
                groups[key] += [(t + shift, sign, h) for shift, h in shifts]
            for stop, t, _ in visits[1:]:
                arrivals[(stop, weekdays[trip["service_id"]])] += [t + s for s, _ in shifts]
        stations = collections.defaultdict(list)
        for (stop, _, _), departures in groups.items():
            # The timetable goes by where most of its departures go; of as many, where the
            # longer trips go, then the first by name. The others carry a note.
            ends = collections.Counter(e for _, e, _ in departures)
            usual = min(ends, key=lambda e: (-ends[e], -reach[e], e))
            shown = set()
            for t, e, h in departures:
                hour = t // 3600 % 24
                notes = [] if e == usual else [e]
                if h:  # where a run by headway starts: as often as that, in whole minutes
                    notes.append("約%d秒毎" % h if h < 60 else "約%d分毎" % round_half_up(h / 60))
                note = "・".join(notes).replace("(", "（").replace(")", "）")
                shown.add((hour or 24, t // 60 % 60, note))
            stations[name(stop)].append(sorted(shown))
        # A station where nothing departs holds its arrivals, a timetable for each group of days.
        for (stop, _), times in arrivals.items():
            if any(g[0] == stop for g in groups):
                continue
            stations[name(stop)].append(
                sorted({(t // 3600 % 24 or 24, t // 60 % 60, "") for t in times}))
        result[position] = {s: sorted(tables) for s, tables in stations.items()}
    return result


def read_route_file(path):
    """The route file's stations in order, and each station's timetables' departures."""
    sections, current = {}, None
    with open(path, encoding="cp932", newline="") as f:
        for line in f.read().split("\r\n"):
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key] = value
    route = sections["路線"]
    order = [route["駅%04d" % (i + 1)] for i in range(int(route["駅数"]))]
    stations = {}
    for s in order:
        tables = []
        for t in range(int(sections[s]["時刻表数"])):
            hours = sections[sections[s]["時刻表%04d" % (t + 1)]]
            departures = []
            for key, line in hours.items():
                i = 0
                while i < len(line):
                    j = i
                    while j < len(line) and line[j].isdigit():
                        j += 1
                    if j == i:
                        i += 1
                        continue
                    minute, note = int(line[i:j]), ""
                    if j < len(line) and line[j] == "(":
                        close = line.index(")", j)
                        note, j = line[j + 1:close], close + 1
                    departures.append((int(key), minute, note))
                    i = j
            tables.append(sorted(departures))
        stations[s] = sorted(tables)
    return order, stations


def main():
    stavora, feed, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    out = os.path.join(work, "out")
    run = subprocess.run([stavora, "gtfs", "--out", out, feed], capture_output=True, text=True)
    if run.returncode not in (0, 1):
        sys.exit("stavora gtfs failed (%d): %s" % (run.returncode, run.stderr))
    files = run.stdout.splitlines()
    written = {i: read_route_file(p) for i, p in enumerate(files, 1)}
    expected = expected_departures(feed, {i: w[0] for i, w in written.items()})
    failures = 0
    if sorted(expected) != sorted(written):
        print("routes: expected %s, written %s" % (sorted(expected), sorted(written)))
        failures += 1
    for position in sorted(expected):
        want, got = expected[position], written.get(position, ([], {}))[1]
        for s in sorted(set(want) | set(got)):
            if want.get(s, []) != got.get(s, []):
                print("%s, station %s:\n  expected %s\n  written  %s"
                      % (files[position - 1], s, want.get(s), got.get(s)))
                failures += 1
    total = sum(len(t) for w in written.values() for ts in w[1].values() for t in ts)
    print("%d route files, %d departures compared, %d differences" % (len(files), total, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
