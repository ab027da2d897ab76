#!/usr/bin/env python3
"""Real editors as clients of `stavora lsp`: Neovim's built-in client and Emacs' eglot open a route
file in code page 932 (tests/lsp/mistakes.tdf, CRLF line ends for Neovim, which sends them as
they are), edit one line and save it. What each shows must equal `stavora check` of the file as
opened and as edited, and the saved file must be code page 932 again. Neovim then goes to a
definition, renames a station and applies a quick fix, saved in code page 932 and checked;
Emacs goes to the definition (xref) and renames.

usage: editors.py nvim|emacs STAVORA
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import transcript

HERE = os.path.dirname(os.path.abspath(__file__))


def fail(text):
    sys.stderr.write("editors: " + text + "\n")
    sys.exit(1)


def expected(stavora, path, uri, encoding="utf-16"):
    return transcript.check_diagnostics(
        {"diagnostics": uri, "version": 0, "check": os.path.basename(path), "encoding": encoding},
        {"check": [stavora], "windows": False}, os.path.dirname(path))["params"]["diagnostics"]


def as_neovim(diagnostics):
    """check's findings (columns in UTF-8 bytes) as Neovim shows them."""
    return sorted((d["range"]["start"]["line"], d["range"]["start"]["character"], d["severity"],
                   d["message"], d["source"], d["code"]) for d in diagnostics)


def as_flymake(diagnostics):
    """check's findings as eglot hands them to flymake: line, character, type and text."""
    types = {1: "eglot-error", 2: "eglot-warning", 3: "eglot-note"}
    return sorted(((d["range"]["start"]["line"], d["range"]["start"]["character"],
                    types[d["severity"]], "stavora [%s]: %s" % (d["code"], d["message"]))
                   for d in diagnostics))


def navigation(steps, stavora, fixed):
    """Definition and rename land where they should; the quick fix, saved in code page 932,
    checks clean of what it fixed."""
    want = {"definition": {"line": 7, "character": 1},
            "renamed": ["駅0001=港中央", "[港中央]"], "fixed": "06=06 26 46"}
    for step, value in want.items():
        if steps.get(step) != value:
            fail("%s: %s, not %s" % (step, json.dumps(steps.get(step), ensure_ascii=False),
                                     json.dumps(value, ensure_ascii=False)))
    with open(fixed, "rb") as f:
        lines = f.read().decode("cp932").splitlines()
    if lines[18] != "06=06 26 46" or lines[4] != "駅0001=港中央":
        fail("the fixed file is not as the editor showed it: %r" % lines[:22])
    found = json.loads(subprocess.run([stavora, "check", "--format", "json", fixed],
                                      capture_output=True, check=False).stdout)
    left = [(f["line"], f["code"]) for f in found if f["line"] == 19]
    if left:
        fail("the fixed line still has findings: %s" % left)


def main():
    editor, stavora = sys.argv[1], os.path.abspath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="stavora-editor-")
    try:
        for name in os.listdir(transcript.SAMPLE):
            if name.endswith(".bmp"):
                shutil.copy(os.path.join(transcript.SAMPLE, name), folder)
        route = os.path.join(folder, "m.tdf")
        newline = "crlf" if editor == "nvim" else ""
        text = transcript.fixture("mistakes.tdf", newline)
        with open(route, "wb") as f:
            f.write(text.encode("cp932"))
        opened = os.path.join(folder, "opened.tdf")
        shutil.copy(route, opened)
        edited = os.path.join(folder, "edited.tdf")
        with open(edited, "wb") as f:
            f.write(transcript.fixture("station-fixed.tdf", newline).encode("cp932"))
        uri = "file://" + route
        out = os.path.join(folder, "out.jsonl")
        fixed = os.path.join(folder, "fixed.tdf")
        env = dict(os.environ, STAVORA=stavora, STAVORA_EDITOR_FILE=route,
                   STAVORA_EDITOR_OUT=out, STAVORA_EDITOR_FIXED=fixed, HOME=folder)
        if editor == "nvim":
            command = ["nvim", "--headless", "--clean", "-u", "NONE", "-c",
                       "luafile " + os.path.join(HERE, "editors", "nvim.lua")]
        else:
            command = ["emacs", "--batch", "--no-init-file", "-l",
                       os.path.join(HERE, "editors", "eglot.el")]
        subprocess.run(command, stdin=subprocess.DEVNULL, cwd=folder, env=env, timeout=120,
                       capture_output=True, check=False)
        if not os.path.exists(out):
            fail("%s wrote nothing" % editor)
        with open(out, encoding="utf-8") as f:
            steps = {s["step"]: s["value"] for s in map(json.loads, f)}
        if "error" in steps:
            fail("%s: %s" % (editor, steps["error"]))
        for step, bytes_of in (("opened", opened), ("edited", edited)):
            got = steps.get(step)
            if editor == "nvim":
                want = as_neovim(expected(stavora, bytes_of, uri, "utf-8"))
                shown = got and sorted((d["line"], d["column"], d["severity"], d["message"],
                                        d["source"], d["code"]) for d in got)
            else:
                want = as_flymake(expected(stavora, bytes_of, uri, "utf-32"))
                shown = got and sorted(
                    (d["line"], d["character"], d["type"], d["text"]) for d in got)
            same = shown == want
            if not same:
                fail("%s %s:\n  shows %s\n  check %s" % (
                    editor, step, json.dumps(got, ensure_ascii=False),
                    json.dumps(want, ensure_ascii=False)))
        with open(route, "rb") as f, open(edited, "rb") as g:
            if f.read() != g.read():
                fail("%s saved the file otherwise than code page 932 (%s)" % (
                    editor, steps.get("saved")))
        if editor == "nvim":
            navigation(steps, stavora, fixed)
        else:
            for step, value in (("definition", 8), ("renamed", ["駅0001=港中央", "[港中央]"])):
                if steps.get(step) != value:
                    fail("emacs %s: %s, not %s" % (step, steps.get(step), value))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
