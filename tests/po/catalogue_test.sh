#!/usr/bin/env bash
# The message catalogues against the sources: po/stavora.pot holds exactly the messages the
# sources mark (xgettext with the keywords tr and N_, as scripts/update-po.sh runs it), every
# po/LANG.po translates each of them (no message missing, empty or fuzzy), and msgfmt --check
# takes every .po (its header, and the printf directives of each msgstr against its msgid).
#   catalogue_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
export LC_ALL=C.UTF-8  # the sources and catalogues are UTF-8
rm -rf "$work"
mkdir -p "$work"
failed=0

"$source_dir/scripts/po-sources.sh" "$source_dir" >"$work/sources.txt"
(cd "$source_dir" && xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=N_ \
  -o "$work/sources.pot" -f "$work/sources.txt") 2>"$work/xgettext.err" ||
  { cat "$work/xgettext.err"; exit 1; }

# msgcmp DEF REF: every message of REF is in DEF (--use-untranslated: a template translates none).
if ! msgcmp --use-untranslated "$source_dir/po/stavora.pot" "$work/sources.pot" \
  2>"$work/new.err"; then
  echo "po/stavora.pot lacks messages the sources mark: run scripts/update-po.sh"
  grep -v '^msgcmp: found' "$work/new.err" || true
  failed=1
fi
if ! msgcmp --use-untranslated "$work/sources.pot" "$source_dir/po/stavora.pot" \
  2>"$work/gone.err"; then
  echo "po/stavora.pot holds messages no source marks any more: run scripts/update-po.sh"
  grep -v '^msgcmp: found' "$work/gone.err" || true
  failed=1
fi

found=0
for po in "$source_dir"/po/*.po; do
  found=1
  name=po/$(basename "$po")
  # Without --use-untranslated and --use-fuzzy, an empty or fuzzy msgstr counts as missing.
  if ! msgcmp "$po" "$work/sources.pot" 2>"$work/missing.err"; then
    echo "$name does not translate every message:"
    grep -v '^msgcmp: found' "$work/missing.err" || true
    failed=1
  fi
  if ! msgfmt --check --output-file=/dev/null "$po" 2>"$work/msgfmt.err"; then
    echo "msgfmt --check refuses $name:"
    cat "$work/msgfmt.err"
    failed=1
  fi
done
[ "$found" = 1 ] || { echo "no catalogue in po/"; failed=1; }
exit "$failed"
