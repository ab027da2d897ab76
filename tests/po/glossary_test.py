#!/usr/bin/env python3
"""Every message of the Japanese catalogue against po/glossary.md: the terms of its table said
with their one Japanese word, the words kept for one meaning used only for it, messages that
read as sentences after "FILE: ", full-width katakana, questions ending with "？", the lines of
the help within 80 columns and every placeholder kept. The tables are read from the glossary
and its rules of writing are the checks below, so that a message added later is held to them
too.

usage: glossary_test.py SOURCE_DIR [PO_FILE]
"""
import os
import re
import sys
import unicodedata


def read_po(path):
    """The catalogue's entries (msgid, msgstr) with their C escapes undone; the header left out."""
    entries, entry, field = [], None, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            start = re.match(r'^(msgid|msgstr)(?:\[\d+\])? "(.*)"$', line)
            more = re.match(r'^"(.*)"$', line)
            if start:
                field = start.group(1)
                if field == "msgid":
                    entry = {"msgid": "", "msgstr": ""}
                    entries.append(entry)
                entry[field] += start.group(2)
            elif more and entry is not None:
                entry[field] += more.group(1)
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    undo = lambda s: re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(0)), s)
    return [(undo(e["msgid"]), undo(e["msgstr"])) for e in entries if e["msgid"]]


def table(glossary, name):
    """The rows of the table marked <!-- glossary: NAME -->, as lists of cells."""
    lines = glossary.split("\n")
    marker = "<!-- glossary: %s -->" % name
    if marker not in lines:
        sys.exit("po/glossary.md has no table %s" % marker)
    rows = []
    for line in lines[lines.index(marker) + 1:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not all(set(c) <= set("-") for c in cells):
            rows.append(cells)
    return rows[1:]  # the header row


# Names of files, options, fields and placeholders, which are no words of the prose.
CODE = re.compile(r"\S*[A-Za-z0-9][._][A-Za-z0-9]\S*|--\S+|\b[A-Z][A-Z0-9_]*[A-Z]\b")
PARTICLES = tuple("はがをにのもでと")
HALF_WIDTH = re.compile("[\uFF61-\uFF9F]")
WIDTH = 80  # the columns of a terminal the help is written for


def columns(line):
    """The columns a terminal gives the line: two for a wide or full-width character."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def cells(text):
    """The words of a cell that lists several, split at commas."""
    return [w.strip() for w in text.split(",") if w.strip()]


def words(msgid):
    return CODE.sub(" ", msgid)


def term_pattern(english):
    return re.compile(r"\b" + r"[\s-]+".join(map(re.escape, re.split(r"[\s-]+", english))) +
                      r"s?\b", re.IGNORECASE)


def terms_said(msgid, terms):
    """The rows of `terms` whose English the msgid holds, a longer term taken before the shorter
    ones inside it ("route file" leaves no "route" behind)."""
    text, said = words(msgid), []
    for row in sorted(terms, key=lambda row: -len(row[0])):
        pattern = term_pattern(row[0])
        if pattern.search(text):
            said.append(row)
            text = pattern.sub(" ", text)
    return said


def questions(msgid):
    return len(re.findall(r"\?", msgid.replace('"?"', "")))


def term_problems(msgid, msgstr, rules):
    found = ["%s is %s here" % (english, japanese)
             for english, japanese, _ in terms_said(msgid, rules["terms"])
             if not any(w in msgstr for w in cells(japanese))]
    found += ["%s is written %s, not %s" % (english, japanese, word)
              for english, japanese, avoided in rules["terms"]
              for word in cells(avoided) if word in msgstr]
    found += ["%s means the %s only" % (word, meaning) for word, meaning in rules["reserved"]
              if word in msgstr and meaning.lower() not in msgid.lower()]
    return found


def width_problems(msgid, msgstr, rules):
    found = []
    if HALF_WIDTH.search(msgstr):
        half = "".join(HALF_WIDTH.findall(msgstr))
        found.append("half-width %s: write %s" % (half, unicodedata.normalize("NFKC", half)))
    if "\n" in msgstr:
        found += ["a line of %d columns, wider than a terminal's %d: %s" % (
            columns(line), WIDTH, line) for line in msgstr.split("\n") if columns(line) > WIDTH]
    return found


def sentence_problems(msgid, msgstr, rules):
    found = []
    if questions(msgid) != msgstr.count("？") or "?" in msgstr.replace('"?"', ""):
        found.append('a question ends with "？" (and "?" is only the quoted character "?")')
    if msgid.startswith((",", ";")):
        if not msgstr.startswith("。"):
            found.append("goes on the sentence before it, so it starts with 。")
    elif msgstr.startswith(PARTICLES) and msgid not in rules["joined"]:
        found.append('starts with a particle: after "FILE: " it reads as a sentence of its own')
    found += ["%s is lost" % p for p in sorted(set(re.findall(r"\{\d+\}", msgid)))
              if p not in msgstr]
    return found


CHECKS = (term_problems, width_problems, sentence_problems)


def problems(entries, glossary):
    rules = {"terms": table(glossary, "terms"), "reserved": table(glossary, "reserved"),
             "joined": {row[0] for row in table(glossary, "joined")}}
    return ["%s\n    %s\n    %s" % (problem, msgid, msgstr)
            for msgid, msgstr in entries
            for check in CHECKS for problem in check(msgid, msgstr, rules)]


def main():
    source = sys.argv[1]
    po = sys.argv[2] if len(sys.argv) > 2 else os.path.join(source, "po", "ja.po")
    with open(os.path.join(source, "po", "glossary.md"), encoding="utf-8") as f:
        glossary = f.read()
    found = problems(read_po(po), glossary)
    for problem in found:
        print(problem)
    if found:
        print("%d messages of %s break po/glossary.md" % (len(found), os.path.basename(po)))
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
