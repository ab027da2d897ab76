#!/usr/bin/env python3
"""Checks `stavora check --format sarif` with two SARIF readers that are not this program's: the
published SARIF 2.1.0 schema (through python3-jsonschema) and Microsoft's SARIF Multitool
(`validate`, its rules over the log), both as installed by scripts/install-deps.sh. Also reads the
log back and compares it with the compilers' form of the same findings.

usage: check_sarif.py STAVORA SARIF_FOLDER WORK_FOLDER

SARIF_FOLDER holds package/sarif-2.1.0.json and package/Sarif.Multitool.
"""
import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True


def cp932(text):
    return text.encode("cp932")


# Route files with mistakes of many kinds, and the clean one, checked together.
ROUTES = {
    "clean.tdf": "[路線]\r\n路線名=線\r\n路線図=r.bmp\r\n駅数=0\r\n",
    "mistakes.tdf": ("[路線]\r\n路線名=\r\n路線図=none.bmp\r\n駅数=300\r\n駅1=港\r\n"
                     "[港]\r\n駅図=none.bmp\r\n時刻表数=1\r\n時刻表0001=平日\r\n[平日]\r\n"
                     "06=05 75 ０５ 08(快速\r\n25=1\r\n[港]\r\n説明\r\n"),
    "名前 with space.tdf": "[路線]\r\n路線名=線\r\n路線図=r.bmp\r\n駅数=0\r\n駅0001=余分\r\n",
}


def fail(message):
    sys.exit("check_sarif: " + message)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    stavora, sarif_folder, work = [os.path.abspath(a) for a in sys.argv[1:]]
    schema_path = os.path.join(sarif_folder, "package", "sarif-2.1.0.json")
    multitool = os.path.join(sarif_folder, "package", "Sarif.Multitool")
    for needed in (schema_path, multitool):
        if not os.path.exists(needed):
            fail(needed + " is missing: run scripts/install-deps.sh native")
    import jsonschema  # python3-jsonschema

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name, text in ROUTES.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(cp932(text))
    # A one-bit BMP of 1 x 1 pixel, for the routes' maps.
    with open(os.path.join(work, "r.bmp"), "wb") as f:
        f.write(b"BM" + (70).to_bytes(4, "little") + bytes(4) + (62).to_bytes(4, "little") +
                (40).to_bytes(4, "little") + (1).to_bytes(4, "little") + (1).to_bytes(4, "little") +
                (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + bytes(24) +
                bytes([0, 0, 0, 0, 255, 255, 255, 0]) + bytes(4))
    names = sorted(ROUTES)

    def check(form, *options):
        result = subprocess.run([stavora, "check", "--format", form, *options] + names, cwd=work,
                                capture_output=True)
        if result.returncode != 1:
            fail("%s: exit status %d, not 1: %r" % (form, result.returncode, result.stderr))
        return result.stdout.decode("utf-8")

    log_text = check("sarif")
    log = json.loads(log_text)
    schema = json.load(open(schema_path, encoding="utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    errors = sorted(validator.iter_errors(log), key=lambda e: list(e.path))
    if errors:
        fail("the log does not meet the SARIF 2.1.0 schema:\n" +
             "\n".join("%s: %s" % (list(e.path), e.message) for e in errors[:10]))

    log_path = os.path.join(work, "check.sarif")
    with open(log_path, "w", encoding="utf-8") as f:
        f.write(log_text)
    report = os.path.join(work, "validation.sarif")
    result = subprocess.run([multitool, "validate", log_path, "--output", report, "--log", "ForceOverwrite"],
                            capture_output=True, env=dict(os.environ, DOTNET_CLI_TELEMETRY_OPTOUT="1"))
    if result.returncode != 0 or not os.path.exists(report):
        fail("the SARIF Multitool failed (%d): %s" % (result.returncode, result.stdout.decode()))
    validation = json.load(open(report, encoding="utf-8-sig"))
    # SARIF2005 asks for the tool's web address, which this program has none of.
    complaints = [r for run in validation["runs"] for r in run.get("results", [])
                  if r.get("level", "warning") in ("error", "warning") and
                  r.get("ruleId") != "SARIF2005"]
    if complaints:
        fail("the SARIF Multitool finds fault with the log:\n" +
             "\n".join("%s: %s" % (r.get("ruleId"), json.dumps(r.get("message"))[:300])
                       for r in complaints))

    # The log read back: the same findings, in the same order, as the compilers' form, whose
    # columns count characters here (each a UTF-16 code unit in a code page 932 file).
    run = log["runs"][0]
    if run.get("columnKind") != "utf16CodeUnits":
        fail("the run counts its columns in %r, not utf16CodeUnits" % run.get("columnKind"))
    rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
    read_back = []
    for r in run["results"]:
        if rules[r["ruleIndex"]] != r["ruleId"]:
            fail("result %r names rule %d, which is %s" % (r["ruleId"], r["ruleIndex"],
                                                         rules[r["ruleIndex"]]))
        location = r["locations"][0]["physicalLocation"]
        region = location["region"]
        read_back.append("%s:%d:%d: %s: %s [%s]" % (
            location["artifactLocation"]["uri"], region["startLine"], region["startColumn"],
            r["level"], r["message"]["text"], r["ruleId"]))
        # The notes of a finding are its related locations, in the order printed.
        for related in r.get("relatedLocations", []):
            place = related["physicalLocation"]
            read_back.append("%s:%d:%d: note: %s" % (
                place["artifactLocation"]["uri"], place["region"]["startLine"],
                place["region"]["startColumn"], related["message"]["text"]))
        # Its fix when that is a suggestion, printed last.
        if "suggestion" in r.get("properties", {}):
            read_back.append("%s:%d:%d: note: suggested fix, which check --fix --unsafe writes: %s"
                             % (location["artifactLocation"]["uri"], region["startLine"],
                                region["startColumn"], r["properties"]["suggestion"]))
    gnu = []
    for line in check("gnu", "--column-unit", "char").splitlines():
        path, rest = line.split(".tdf:", 1)
        uri = "".join(c if c.isascii() and (c.isalnum() or c in "-._~/") else
                      "".join("%%%02X" % b for b in c.encode("utf-8")) for c in path + ".tdf")
        gnu.append(uri + ":" + rest)
    if read_back != gnu:
        fail("the log and the compilers' form differ:\n" + "\n".join(read_back) + "\n--\n" +
             "\n".join(gnu))
    if len(read_back) < 10:
        fail("only %d findings: %s" % (len(read_back), read_back))
    print("SARIF log of %d results meets the schema and the SARIF Multitool's rules" %
          len(read_back))


if __name__ == "__main__":
    main()
