#!/usr/bin/env python3
"""Runs one transcript against `stavora lsp`: messages in, messages expected out.

A transcript is a file of JSON lines (blank lines and lines starting with "#" apart), each one step:
  {"file": NAME, "from": FIXTURE, "encoding": "cp932", "newline": "crlf"}
                                            write fixture FIXTURE (UTF-8, beside the transcript)
                                            into the run's folder as NAME, in ENCODING (a Python
                                            codec), its line ends "cr" or "crlf" when asked
  {"environment": {NAME: VALUE}}            the server runs with these variables set (a step
                                            read before the server starts, wherever it stands)
  {"picture": NAME, "from": SAMPLE}         copy the sample bundle's picture SAMPLE into the run's
                                            folder as NAME
  {"remove": NAME}                          remove NAME from the run's folder
  {"send": MESSAGE}                         a message, framed
  {"raw": TEXT}                             bytes as they are (TEXT in UTF-8)
  {"body": TEXT}                            TEXT as a message's body, framed as it is
  {"filler": N}                             a header of Content-Length N and N blanks
  {"expect": MESSAGE}                       a message the server sends: every key of MESSAGE has its
                                            value there (objects compared so, arrays item by item);
                                            with "last": true, after every other one of its run
  {"diagnostics": URI, "version": V, "check": NAME, "encoding": E}
                                            a publishDiagnostics of URI at V holding exactly what
                                            `stavora check` says of NAME, counted in E
  {"pulled": ID, "check": NAME, "encoding": E, "uri": URI}
                                            the answer to textDocument/diagnostic request ID:
                                            the same diagnostics (URI the document's, for the
                                            notes' locations)
  {"maybe": MESSAGE}                        from here on, messages like MESSAGE may come or not
                                            (what a check that raced the end of input says)
  {"close": true}                           standard input closed
  {"exit": CODE}                            the server ends with CODE, having sent nothing more
Sends between two expectations go in one write, as a client sends a burst. Each run of
expectations is met in any order before the next sends; a message that meets none fails the run.
In strings (object keys too), ${DIR} is the run's folder and ${DIRURI} its file URI, ${LONG} 9000
letters and ${DEEP} an array nested 150,000 deep; "@NAME" as a whole string is the UTF-8 text of
fixture NAME ("@crlf:NAME", "@cr:NAME" with those line ends).

usage: transcript.py TRANSCRIPT SERVER... [--check CHECK...] [--windows] [--deadline S]
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "examples", "sample")


# The reader of the running server's output, whose unread bytes a failure shows: a program that
# never started (Wine's loader) says why on standard output, in no message.
running = {"reader": None, "encoding": "utf-8"}


def fail(text):
    reader = running["reader"]
    if reader is not None and reader.buffer:
        text += "\n  its standard output also held, in no message: %s" % (
            reader.buffer[:2000].decode(running["encoding"], "replace"))
    sys.stderr.write("transcript: " + text + "\n")
    sys.exit(1)


def frame(message):
    body = json.dumps(message, ensure_ascii=False).encode("utf-8")
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def matches(expected, actual):
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(
            k in actual and matches(v, actual[k]) for k, v in expected.items())
    if isinstance(expected, list):
        return (isinstance(actual, list) and len(expected) == len(actual)
                and all(matches(e, a) for e, a in zip(expected, actual)))
    return expected == actual


class Reader:
    """The server's messages, parsed from its standard output as they come."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.buffer = b""
        self.ended = False

    def _message(self):
        end = self.buffer.find(b"\r\n\r\n")
        if end < 0:
            return None
        length = None
        for line in self.buffer[:end].split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        if length is None:
            fail("a header without Content-Length: %r" % self.buffer[:end])
        if len(self.buffer) < end + 4 + length:
            return None
        body = self.buffer[end + 4:end + 4 + length]
        self.buffer = self.buffer[end + 4 + length:]
        return json.loads(body.decode("utf-8"))

    def next(self, deadline):
        """The next message, or None at the end of output or the deadline."""
        while True:
            message = self._message()
            if message is not None:
                return message
            if self.ended:
                return None
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                chunk = os.read(self.fd, 1 << 16)
                if not chunk:
                    self.ended = True
                self.buffer += chunk


def check_output(command):
    """What `stavora check` writes as JSON; when it writes none, the test fails with its exit
    status and what it said on standard error."""
    done = subprocess.run(command, capture_output=True, check=False)
    try:
        return json.loads(done.stdout)
    except ValueError:
        sys.exit("transcript: %s gave no JSON (exit %d); its standard output:\n%s\n"
                 "its standard error:\n%s" %
                 (" ".join(command), done.returncode,
                  done.stdout[:2000].decode(running["encoding"], "replace"),
                  done.stderr.decode("utf-8", "replace")))


def check_diagnostics(step, options, folder):
    """The publishDiagnostics `stavora check` gives for the step's file."""
    encoding = step.get("encoding", "utf-16")
    path = local_path(os.path.join(folder, step["check"]), options)
    if encoding == "utf-16":
        out = check_output(options["check"] + ["check", "--format", "sarif", path])
        results = out["runs"][0]["results"]
        findings = [{
            "line": r["locations"][0]["physicalLocation"]["region"]["startLine"],
            "column": r["locations"][0]["physicalLocation"]["region"]["startColumn"],
            "severity": r["level"], "code": r["ruleId"], "message": r["message"]["text"],
            "row": r.get("properties", {}).get("row"),
            "related": [{"line": n["physicalLocation"]["region"]["startLine"],
                         "column": n["physicalLocation"]["region"]["startColumn"],
                         "message": n["message"]["text"]}
                        for n in r.get("relatedLocations", [])],
        } for r in results]
    else:
        unit = {"utf-8": "byte", "utf-32": "char"}[encoding]
        findings = check_output(options["check"] + ["check", "--format", "json",
                                                     "--column-unit", unit, path])
    severities = {"error": 1, "warning": 2, "note": 3}
    diagnostics = []
    for f in findings:
        d = {"range": {"start": {"line": f["line"] - 1, "character": f["column"] - 1}},
             "severity": severities[f["severity"]], "code": f["code"], "source": "stavora",
             "message": f["message"]}
        if f.get("row") is not None:
            d["data"] = {"row": f["row"]}
        if f.get("related"):
            d["relatedInformation"] = [{
                "location": {"uri": step.get("diagnostics", step.get("uri")),
                             "range": {"start": {"line": n["line"] - 1,
                                                 "character": n["column"] - 1}}},
                "message": n["message"]} for n in f["related"]]
        diagnostics.append(d)
    if not diagnostics:
        fail("check finds nothing in %s: the step would show no diagnostics" % path)
    if "pulled" in step:
        return {"id": step["pulled"], "result": {"kind": "full", "items": diagnostics}}
    return {"method": "textDocument/publishDiagnostics",
            "params": {"uri": step["diagnostics"], "version": step["version"],
                       "diagnostics": diagnostics}}


def local_path(path, options):
    """`path` as the server names it: under Wine, the drive Z: form."""
    return "Z:" + path.replace("/", "\\") if options["windows"] else path


def folder_uri(folder, options):
    if options["windows"]:
        return "file:///Z:" + urllib.parse.quote(folder)
    return "file://" + urllib.parse.quote(folder)


def fixture(name, newline=""):
    """Fixture NAME's text, its line ends made "cr" or "crlf" when asked."""
    with open(os.path.join(HERE, name), encoding="utf-8", newline="") as f:
        text = f.read()
    return text.replace("\n", {"": "\n", "cr": "\r", "crlf": "\r\n"}[newline])


def substituted(value, folder, options):
    if isinstance(value, dict):
        # Keys too: a WorkspaceEdit's changes are keyed by uri.
        return {substituted(k, folder, options): substituted(v, folder, options)
                for k, v in value.items()}
    if isinstance(value, list):
        return [substituted(v, folder, options) for v in value]
    if isinstance(value, str):
        if value.startswith("@"):
            newline, _, name = value[1:].rpartition(":")
            if os.path.exists(os.path.join(HERE, name)):
                return fixture(name, newline)
        return (value.replace("${DIRURI}", folder_uri(folder, options))
                .replace("${DIR}", local_path(folder, options))
                .replace("${LONG}", "x" * 9000)
                .replace("${DEEP}", "[" * 150000 + "]" * 150000))
    return value


def main():
    args = sys.argv[1:]
    options = {"windows": False, "deadline": 20.0, "check": None}
    if "--windows" in args:
        args.remove("--windows")
        options["windows"] = True
    if "--deadline" in args:
        i = args.index("--deadline")
        options["deadline"] = float(args[i + 1])
        del args[i:i + 2]
    if "--check" in args:
        i = args.index("--check")
        options["check"] = args[i + 1:]
        del args[i:]
    transcript, server = args[0], args[1:]
    options["check"] = options["check"] or server[:-1]
    with open(transcript, encoding="utf-8") as f:
        steps = [json.loads(line) for line in f if line.strip() and not line.startswith("#")]

    folder = tempfile.mkdtemp(prefix="stavora-lsp-")
    try:
        for name in os.listdir(SAMPLE):
            if name.endswith(".bmp"):
                shutil.copy(os.path.join(SAMPLE, name), folder)
        environment = dict(os.environ)
        for step in steps:
            environment.update(step.get("environment", {}))
        process = subprocess.Popen(server, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   cwd=folder, env=environment)
        reader = Reader(process.stdout)
        running["reader"] = reader
        running["encoding"] = "cp932" if options["windows"] else "utf-8"
        pending = b""
        expected = []  # the run of expectations being gathered: (message, whether last)
        allowed = []  # messages that may come

        def is_allowed(message):
            return any(matches(a, message) for a in allowed)

        def meet():
            deadline = time.monotonic() + options["deadline"]
            while expected:
                message = reader.next(deadline)
                if message is None:
                    status = process.poll()
                    fail("still expected %s; the server %s" %
                         (json.dumps([e for e, _ in expected], ensure_ascii=False),
                          "is still running" if status is None else "ended, exit %d" % status))
                for i, (e, last) in enumerate(expected):
                    if matches(e, message):
                        if last and len(expected) > 1:
                            fail("%s came before %s" % (
                                json.dumps(message, ensure_ascii=False),
                                json.dumps([o for o, _ in expected if o is not e],
                                           ensure_ascii=False)))
                        del expected[i]
                        break
                else:
                    if is_allowed(message):
                        continue
                    fail("unexpected %s\n  while expecting %s" % (
                        json.dumps(message, ensure_ascii=False),
                        json.dumps([e for e, _ in expected], ensure_ascii=False)))

        def flush():
            nonlocal pending
            if pending:
                process.stdin.write(pending)
                process.stdin.flush()
                pending = b""

        for step in steps:
            step = substituted(step, folder, options)
            is_expectation = "expect" in step or "check" in step
            if not is_expectation and expected:
                meet()
            if "file" in step:
                text = fixture(step["from"], step.get("newline", ""))
                with open(os.path.join(folder, step["file"]), "wb") as f:
                    f.write(text.encode(step.get("encoding", "cp932")))
            elif "picture" in step:
                shutil.copy(os.path.join(SAMPLE, step["from"]),
                            os.path.join(folder, step["picture"]))
            elif "remove" in step:
                os.remove(os.path.join(folder, step["remove"]))
            elif "send" in step:
                pending += frame(step["send"])
            elif "raw" in step:
                pending += step["raw"].encode("utf-8")
            elif "body" in step:
                body = step["body"].encode("utf-8")
                pending += b"Content-Length: %d\r\n\r\n" % len(body) + body
            elif "filler" in step:
                flush()
                process.stdin.write(b"Content-Length: %d\r\n\r\n" % step["filler"])
                block = b" " * (1 << 20)
                left = step["filler"]
                while left > 0:
                    process.stdin.write(block[:min(left, len(block))])
                    left -= min(left, len(block))
                process.stdin.flush()
            elif "expect" in step:
                flush()
                expected.append((step["expect"], step.get("last", False)))
            elif "check" in step:
                flush()
                expected.append((check_diagnostics(step, options, folder), False))
            elif "environment" in step:
                pass  # taken when the server started
            elif "maybe" in step:
                allowed.append(step["maybe"])
            elif "close" in step:
                flush()
                process.stdin.close()
            elif "exit" in step:
                flush()
                deadline = time.monotonic() + options["deadline"]
                message = reader.next(deadline)
                while message is not None and is_allowed(message):
                    message = reader.next(deadline)
                if message is not None:
                    fail("unexpected %s before the end" % json.dumps(message, ensure_ascii=False))
                try:
                    code = process.wait(max(0.1, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    process.kill()
                    fail("the server did not end")
                if code != step["exit"]:
                    fail("the server ended with %d, not %d" % (code, step["exit"]))
            else:
                fail("unknown step %s" % json.dumps(step))
        if expected:
            meet()
        if process.poll() is None:
            process.kill()
            process.wait()
            fail("the transcript ends while the server still runs")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
