#!/usr/bin/env python3
"""The language server against `stavora check` and `stavora convert` on one large route file:
255 stations, about 4 MB in code page 932 (CRLF), its pictures from the sample bundle.

  first diagnostics   didOpen written to the server -> its publishDiagnostics read, against one
                      `stavora check` of the file (process start to exit)
  one line edited     didChange of one hour line -> the publication of the new version, against
                      the same check
  memory              the server's resident memory with the document open (after its first
                      diagnostics; and its peak), against `convert`'s peak resident memory

  typing              a second route file of 1.9 MB (7 timetables a station) edited every 5 ms
                      for TYPING seconds (default 3): the longest wait for diagnostics while the
                      edits go on (from the first edit, between publications, to the last edit),
                      and from the last edit to the publication of its version, against one
                      check of that file

Each time is the median of RUNS runs (default 7). Prints markdown tables.

usage: lsp_bench.py STAVORA [RUNS [TYPING]]
"""
import json
import os
import random
import threading
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "examples", "sample")


def route_text(stations=255, timetables=16, seed=7):
    """A clean route file's text: every station with TIMETABLES timetables of all 24 hours, about
    ten departures an hour with a note now and then, three guides each."""
    rng = random.Random(seed)
    lines = ["[路線]", "路線名=ベンチ線", "路線図=route.bmp", "駅数=%d" % stations]
    names = ["駅名%03d" % i for i in range(1, stations + 1)]
    lines += ["駅%04d=%s" % (i, n) for i, n in enumerate(names, 1)]
    for n in names:
        lines += ["", "[%s]" % n, "駅図=shiomi.bmp", "時刻表数=%d" % timetables]
        lines += ["時刻表%04d=%s時刻%02d" % (t, n, t) for t in range(1, timetables + 1)]
        lines += ["周辺案内数=3"]
        for g in range(1, 4):
            lines += ["周辺案内%04d案内名=案内%d" % (g, g), "周辺案内%04d案内図=market.bmp" % g,
                      "周辺案内%04d案内文=駅から歩いて%d分。" % (g, g * 3)]
        for t in range(1, timetables + 1):
            lines += ["", "[%s時刻%02d]" % (n, t)]
            for hour in range(1, 25):
                minutes = sorted(rng.sample(range(60), rng.randint(9, 11)))
                written = ["%02d" % m + ("(快速)" if rng.random() < 0.1 else "") for m in minutes]
                lines.append("%02d=%s" % (hour, " ".join(written)))
    return "\r\n".join(lines) + "\r\n"


def frame(message):
    body = json.dumps(message, ensure_ascii=False).encode("utf-8")
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Server:
    def __init__(self, stavora, folder):
        self.process = subprocess.Popen([stavora, "lsp"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, cwd=folder)
        self.send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                   "params": {"capabilities": {}}})
        self.wait(lambda m: m.get("id") == 1)

    def send(self, message):
        self.write(frame(message))

    def write(self, framed):
        self.process.stdin.write(framed)
        self.process.stdin.flush()

    def read(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if line in (b"\r\n", b""):
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        return json.loads(self.process.stdout.read(length))

    def wait(self, test):
        while True:
            message = self.read()
            if test(message):
                return message

    def published(self, version):
        return self.wait(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                         and m["params"].get("version") == version)

    def memory(self):
        """Resident and peak resident memory, KiB."""
        with open("/proc/%d/status" % self.process.pid) as f:
            fields = dict(line.split(":", 1) for line in f)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])

    def close(self):
        self.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
        self.wait(lambda m: m.get("id") == 2)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.process.wait()


class Published:
    """The server's publications as they come, each with the time it was read, on a thread of
    its own so that the writer is never held up by the server's output."""

    def __init__(self, server):
        self.server = server
        self.times = []  # (time, version)
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while True:
            message = self.server.read()
            if message.get("method") == "textDocument/publishDiagnostics":
                with self.cond:
                    self.times.append((time.perf_counter(), message["params"].get("version")))
                    self.cond.notify_all()
            if message.get("id") == 2:
                return

    def wait(self, version):
        with self.cond:
            self.cond.wait_for(lambda: any(v == version for _, v in self.times))
            return next(t for t, v in self.times if v == version)


def typing_run(stavora, folder, route, text, seconds):
    """One server typed into for `seconds`: (the longest wait for diagnostics while typing, the
    time from the last edit to its version's diagnostics), in seconds."""
    uri = "file://" + route
    server = Server(stavora, folder)
    server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
        "textDocument": {"uri": uri, "languageId": "tdf", "version": 1, "text": text}}})
    server.published(1)
    published = Published(server)
    lines = text.split("\r\n")
    hours = [i for i, l in enumerate(lines) if l.startswith("12=")]
    version = 1
    start = time.perf_counter()
    due = start
    while due - start < seconds:
        version += 1
        line = hours[version % len(hours)]
        server.send({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": [{"range": {
                "start": {"line": line, "character": 3}, "end": {"line": line, "character": 5}},
                "text": "%02d" % (version % 60)}]}})
        due += 0.005
        time.sleep(max(0.0, due - time.perf_counter()))
    last_edit = time.perf_counter()
    last = published.wait(version)
    # Closed here, the thread reading its output until the shutdown's answer.
    server.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    published.thread.join()
    server.send({"jsonrpc": "2.0", "method": "exit"})
    server.process.wait()
    during = [t for t, _ in published.times if t <= last_edit]
    marks = [start] + during + [last_edit]
    return max(b - a for a, b in zip(marks, marks[1:])), last - last_edit


def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_kib(command, cwd):
    """The peak resident memory of a run of `command`, KiB (the largest of the children so far:
    it must be the first)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if after <= before:
        raise SystemExit("the run's peak is hidden by a larger one before it")
    return after


def main():
    stavora = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    typing = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
    folder = tempfile.mkdtemp(prefix="stavora-lsp-bench-")
    try:
        for name in ("route.bmp", "shiomi.bmp", "market.bmp"):
            shutil.copy(os.path.join(SAMPLE, name), folder)
        text = route_text()
        route = os.path.join(folder, "large.tdf")
        with open(route, "wb") as f:
            f.write(text.encode("cp932"))
        size = os.path.getsize(route)
        # First of all the children, so that no larger peak hides it.
        convert_peak = peak_kib([stavora, "convert", "--out", folder, route], folder)
        check = subprocess.run([stavora, "check", "--format", "json", route],
                               capture_output=True, check=False)
        findings = len(json.loads(check.stdout))

        uri = "file://" + route
        check_times, first, edit = [], [], []
        memory = None
        lines = text.split("\r\n")
        hour_line = next(i for i, l in enumerate(lines) if l.startswith("12="))
        # A check and a server in each run, one right after the other, so that the machine's
        # load falls on both alike.
        for run in range(runs):
            check_times.append(timed([stavora, "check", route], folder))
            server = Server(stavora, folder)
            # Framed before the clock starts: the time is the server's, not the encoding's.
            opening = frame({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
                "textDocument": {"uri": uri, "languageId": "tdf", "version": 1, "text": text}}})
            start = time.perf_counter()
            server.write(opening)
            published = server.published(1)
            first.append(time.perf_counter() - start)
            if len(published["params"]["diagnostics"]) != findings:
                raise SystemExit("the server's diagnostics are not check's findings")
            if memory is None:
                memory = server.memory()
            for version in range(2, 5):
                change = frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                    "textDocument": {"uri": uri, "version": version},
                    "contentChanges": [{"range": {
                        "start": {"line": hour_line, "character": 3},
                        "end": {"line": hour_line, "character": 5}},
                        "text": "%02d" % version}]}})
                start = time.perf_counter()
                server.write(change)
                server.published(version)
                edit.append(time.perf_counter() - start)
            server.close()
        typed_text = route_text(timetables=7)
        typed = os.path.join(folder, "typed.tdf")
        with open(typed, "wb") as f:
            f.write(typed_text.encode("cp932"))
        typed_size = os.path.getsize(typed)
        typed_checks, longest, settled = [], [], []
        for run in range(runs):
            typed_checks.append(timed([stavora, "check", typed], folder))
            wait, last = typing_run(stavora, folder, typed, typed_text, typing)
            longest.append(wait)
            settled.append(last)
        idle = Server(stavora, folder)
        idle_rss = idle.memory()[0]
        idle.close()

        c, f, e = (statistics.median(x) * 1e3 for x in (check_times, first, edit))
        print("Route file: 255 stations, 16 timetables each, %.2f MB in code page 932 (%d "
              "findings); median of %d runs." % (size / 1e6, findings, runs))
        print()
        print("| Measure | server | check / convert | ratio | goal |")
        print("|---|---:|---:|---:|---:|")
        print("| first diagnostics vs one check | %.0f ms | %.0f ms | %.2f x | 2 x |" % (f, c, f / c))
        print("| one line edited vs one check | %.0f ms | %.0f ms | %.2f x | 1 x |" % (e, c, e / c))
        print("| memory, document open vs convert's peak | %.1f MiB (idle server %.1f MiB) | "
              "%.1f MiB | %.2f x | 3 x |" % (memory[0] / 1024, idle_rss / 1024,
                                            convert_peak / 1024, memory[0] / convert_peak))
        print("| server's peak memory vs convert's peak | %.1f MiB | %.1f MiB | %.2f x | |" % (
            memory[1] / 1024, convert_peak / 1024, memory[1] / convert_peak))
        tc, lw, st = (statistics.median(x) * 1e3 for x in (typed_checks, longest, settled))
        print()
        print("Typing: a %.2f MB route file edited every 5 ms for %.1f s; median of %d runs "
              "(the longest wait of them all %.0f ms, the slowest last edit %.2f x)." % (
                  typed_size / 1e6, typing, runs, max(longest) * 1e3,
                  max(s / c for s, c in zip(settled, typed_checks))))
        print()
        print("| Measure | server | check | ratio | goal |")
        print("|---|---:|---:|---:|---:|")
        print("| last edit to its diagnostics vs one check | %.0f ms | %.0f ms | %.2f x | 2 x |" %
              (st, tc, st / tc))
        print("| longest wait for diagnostics while typing | %.0f ms | | | 500 ms |" % lw)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
