#!/usr/bin/env bash
# Brings the message catalogues up to date with the sources: extracts every message marked with
# tr() or N_() into po/stavora.pot and merges it into each po/LANG.po, where a translator then
# fills the new msgstr entries (and checks those msgmerge marked fuzzy). Needs gettext.
#   scripts/update-po.sh
set -euo pipefail
export LC_ALL=C.UTF-8  # the sources are UTF-8
cd "$(dirname "$0")/.."
scripts/po-sources.sh . >po/sources.txt.tmp
trap 'rm -f po/sources.txt.tmp' EXIT
xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=N_ --sort-by-file \
  --add-location=file --package-name="Stavora Desktop" --package-version=1.0 \
  -o po/stavora.pot -f po/sources.txt.tmp
for po in po/*.po; do
  msgmerge --quiet --update --backup=none --add-location=file "$po" po/stavora.pot
done
