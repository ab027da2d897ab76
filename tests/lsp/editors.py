#!/usr/bin/env python3
"""Real editors as clients of `stavora lsp`, set up by the README's own blocks (the fenced block
whose language is followed by BLOCK: nvim-0.7, nvim-0.8 or eglot, taken as the user's init.lua
or init.el, with the `stavora` under test first on PATH), so that what the README says is what
is tested. Neovim's built-in client and Emacs' eglot open a route file in code page 932
(tests/lsp/mistakes.tdf, CRLF line ends for Neovim, which sends them as they are), edit one line
and save it. What each shows must equal `stavora check` of the file as opened and as edited, and
the saved file must be code page 932 again. Neovim then goes to a definition, renames a station
and applies a quick fix, saved in code page 932 and checked, and asks for a hover, references,
the outline and completion and formats a line; Emacs goes to the definition and the references
(xref), renames, lists the outline (imenu), completes (completion-at-point) and formats a line.

A Neovim block for a later Neovim than the one installed (the 0.8 block, on Debian 12's 0.7)
cannot be run: it is compiled by the installed Neovim's Lua, and the test then says it was
skipped (status 77), never that it passed.

usage: editors.py nvim-0.7|nvim-0.8|eglot STAVORA
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import transcript

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "README.md")
SKIPPED = 77
# What completion offers on the empty line that ends [港中央]: the keys its counts number next.
KEYS_LACKED = ["時刻表0002", "周辺案内0002案内名", "周辺案内0002案内図", "周辺案内0002案内文"]
# The outline as eglot's imenu groups it: by kind, each under its parent.
IMENU = [["Module", ["みなと臨海線　"]], ["Event", [["みなと臨海線　::港中央", ["港町平日上り"]]]],
         ["Field", [["みなと臨海線　::港中央", ["灯台公園"]]]],
         ["Class", [["みなと臨海線　", ["港中央", "汐見"]]]]]


def fail(text):
    sys.stderr.write("editors: " + text + "\n")
    sys.exit(1)


def readme_block(tag):
    """The README's one code block whose fence names `tag` after its language, as the user copies
    it: without the indentation of the list item it stands in."""
    with open(README, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks = []
    for at, line in enumerate(lines):
        fence = re.match(r"^(\s*)```\w+ " + re.escape(tag) + r"\s*$", line)
        if not fence:
            continue
        indent, body = fence.group(1), []
        for inner in lines[at + 1:]:
            if inner.strip() == "```":
                break
            body.append(inner[len(indent):] if inner.startswith(indent) else inner)
        else:
            fail("the README's block %s is never closed" % tag)
        blocks.append("\n".join(body) + "\n")
    if len(blocks) != 1:
        fail("the README has %d blocks marked %s, not one" % (len(blocks), tag))
    return blocks[0]


def neovim_version():
    first = subprocess.run(["nvim", "--version"], capture_output=True, text=True,
                           check=True).stdout.split("\n")[0]
    return tuple(int(n) for n in re.search(r"v(\d+)\.(\d+)", first).groups())


def compile_only(block, folder, version):
    """The block compiled by the installed Neovim's Lua, not run; exits as skipped."""
    path = os.path.join(folder, "init.lua")
    with open(path, "w", encoding="utf-8") as f:
        f.write(block)
    check = ("local f = assert(io.open(%s)); local ok, err = loadstring(f:read('*a'), '@init.lua');"
             " if not ok then io.stderr:write(err .. '\\n'); vim.cmd('cquit') end; vim.cmd('qall!')"
             % json.dumps(path))
    compiled = subprocess.run(["nvim", "--headless", "--clean", "-c", "lua " + check],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    if compiled.returncode != 0:
        fail("the README's block does not compile:\n" + compiled.stderr)
    print("skipped: Neovim %d.%d is installed, older than the block needs; the block compiles, "
          "but it was not run" % version)
    sys.exit(SKIPPED)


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
    checks clean of what it fixed; the other requests answer as the README says."""
    want = {"definition": {"line": 7, "character": 1},
            "renamed": ["駅0001=港中央", "[港中央]"], "fixed": "06=06 26 46"}
    for step, value in want.items():
        if steps.get(step) != value:
            fail("%s: %s, not %s" % (step, json.dumps(steps.get(step), ensure_ascii=False),
                                     json.dumps(value, ensure_ascii=False)))
    features = {
        "hover": lambda v: v.endswith("3 departures; the first at 05:05, the last at 05:45."),
        "references": lambda v: sorted(v or []) == [4, 7],
        "outline": lambda v: v == [["みなと臨海線　", [["港中央", [["港町平日上り", []],
                                                                  ["灯台公園", []]]],
                                                        ["汐見", []]]]],
        "completion": lambda v: v == KEYS_LACKED,
        "formatted": lambda v: v == "05=05 25 45",
    }
    for step, fits in features.items():
        if not fits(steps.get(step)):
            fail("%s: %s" % (step, json.dumps(steps.get(step), ensure_ascii=False)))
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
    tag, stavora = sys.argv[1], os.path.abspath(sys.argv[2])
    editor = "emacs" if tag == "eglot" else "nvim"
    block = readme_block(tag)
    folder = tempfile.mkdtemp(prefix="stavora-editor-")
    try:
        if editor == "nvim":
            needed = tuple(int(n) for n in tag.split("-")[1].split("."))
            version = neovim_version()
            if version < needed:
                compile_only(block, folder, version)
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
        # The README's `stavora` is the one under test; the editors' own settings are the block.
        bin_folder = os.path.join(folder, "bin")
        os.mkdir(bin_folder)
        os.symlink(stavora, os.path.join(bin_folder, "stavora"))
        env = dict(os.environ, STAVORA_EDITOR_FILE=route, STAVORA_EDITOR_OUT=out,
                   STAVORA_EDITOR_FIXED=fixed, HOME=folder,
                   PATH=bin_folder + os.pathsep + os.environ.get("PATH", ""))
        for xdg in ("CONFIG", "DATA", "STATE", "CACHE"):
            env["XDG_%s_HOME" % xdg] = os.path.join(folder, xdg.lower())
        if editor == "nvim":
            os.makedirs(os.path.join(folder, "config", "nvim"))
            with open(os.path.join(folder, "config", "nvim", "init.lua"), "w",
                      encoding="utf-8") as f:
                f.write(block)
            command = ["nvim", "--headless", "-c",
                       "luafile " + os.path.join(HERE, "editors", "nvim.lua")]
        else:
            init = os.path.join(folder, "init.el")
            with open(init, "w", encoding="utf-8") as f:
                f.write(block)
            # Packages (elpa-eglot) made ready as Emacs' start-up does before init.el, which
            # batch leaves out.
            command = ["emacs", "--batch", "--eval", "(package-activate-all)", "-l", init, "-l",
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
            for step, value in (("definition", 8), ("renamed", ["駅0001=港中央", "[港中央]"]),
                                ("references", [5, 8]), ("outline", IMENU),
                                ("completion", KEYS_LACKED), ("formatted", "05=05 25 45")):
                if steps.get(step) != value:
                    fail("emacs %s: %s, not %s" % (step, steps.get(step), value))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
