#!/usr/bin/env bash
# Tests what users install, from a fresh machine: builds the packages (scripts/package.sh), then
#   - the Debian package: lintian, its contents, its converter run on its own sample, its manual
#     page, and `cmake --install` of the same tree;
#   - the zips: both programs of the right architecture, the README and the sample;
#   - the installer, under Wine in a fresh prefix of its own (Japanese locale, own Xvfb): a
#     silent install into the default folder, the installed converter run on the installed
#     sample, the Start-menu shortcut and the entry in the list of installed programs, then the
#     uninstaller, after which the prefix holds nothing more than before; again with /D=; with
#     /ASSOCIATE, route files (.tdf) opened by the program, which the uninstaller undoes; and
#     its pages in Japanese, or in English when chosen (screenshots in build-pkg/screenshots).
# Idempotent; stops Xvfb and Wine when done, also after a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# Japanese file names in the zips and texts in the manual page and the installer: unzip, man and
# makensis need a UTF-8 locale, which a fresh machine may not have set. C.UTF-8 is built into
# Debian's C library (the Wine prefix sets its own Japanese locale further down).
export LC_ALL=C.UTF-8
root=$(pwd)
started=$(date +%s)

scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-pkg/linux/CMakeCache.txt)
deb=$(ls dist/stavora_"$version"-*_amd64.deb)
setup=dist/StavoraDesktop-$version-setup.exe
work=$root/build-pkg/test
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "test-packages: $*" >&2
  exit 1
}
expect_file() {  # expect_file PATH...
  local f
  for f in "$@"; do [ -f "$f" ] || fail "missing: ${f#"$work"/}"; done
}

echo "== lintian on $deb"
# Kept: initial-upload-closes-no-bugs (W): the package is not uploaded into Debian, so there is
# no bug asking for it to close. Every other warning or error fails the test.
status=0
lintian --pedantic --display-info --display-experimental "$deb" >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"
# 1 is its answer when it reports an error, anything else a failure to check at all.
[ "$status" -le 1 ] || fail "lintian failed ($status)"
if grep -E '^[EW]: ' "$work/lintian.txt" | grep -v -E '^W: stavora: initial-upload-closes-no-bugs '; then
  fail "lintian reports the errors or warnings above"
fi

echo "== the Debian package's converter, sample and manual page"
dpkg-deb -x "$deb" "$work/deb"
doc=$work/deb/usr/share/doc/stavora
expect_file "$work/deb/usr/bin/stavora" "$work/deb/usr/share/man/man1/stavora.1.gz" \
  "$work/deb/usr/share/man/man5/stavora-tdf.5.gz" "$doc/route-files.md" \
  "$doc/copyright" "$doc/changelog.Debian.gz" "$doc/README.md" "$doc/examples/sample/minato.tdf" \
  "$doc/examples/sample/港町駅.bmp"
stavora=$work/deb/usr/bin/stavora
[ "$("$stavora" --version)" = "stavora $version" ] || fail "stavora --version: $("$stavora" --version)"
mkdir -p "$work/deb-out"
"$stavora" convert --out "$work/deb-out" "$doc/examples/sample/minato.tdf" >"$work/deb-rows.txt"
cat "$work/deb-rows.txt"
for operation in ｲﾝﾎﾟｰﾄ ｴｸｽﾎﾟｰﾄ; do
  grep -q "	$operation	成功\$" "$work/deb-rows.txt" || fail "no $operation row of success"
done
"$stavora" dump "$work/deb-out/StavoraDB.PDB" >"$work/deb-dump.txt"
grep -q 'みなと臨海線' "$work/deb-dump.txt" || fail "the dump does not show the sample route"

page=$work/deb/usr/share/man/man1/stavora.1.gz
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' FILES EXAMPLES; do
  zcat "$page" | grep -q "^\.SH \"\?$section\"\?\$" || fail "the manual page has no $section"
done
# Every option the converter knows is described on the page.
for option in $("$stavora" --help | grep -o -E -- '--[a-z][a-z-]*' | sort -u); do
  zcat "$page" | grep -q -F -- "${option//-/\\-}" || fail "the manual page misses $option"
done
# groff's warnings (unknown requests, bad escapes, lines that do not fit) are faults of a page.
tdf_page=$work/deb/usr/share/man/man5/stavora-tdf.5.gz
for p in "$page" "$tdf_page"; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$p" >"$work/man.txt" 2>"$work/man-warnings.txt"
  [ ! -s "$work/man-warnings.txt" ] || { cat "$work/man-warnings.txt"; fail "groff warns about $p"; }
done
LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" >"$work/man.txt"
grep -q 'stavora convert' "$work/man.txt" || fail "the manual page does not render"
grep -q 'stavora-tdf(5)' "$work/man.txt" || fail "the manual page does not name stavora-tdf(5)"

echo "== cmake --install"
cmake --install build-pkg/linux --prefix "$work/prefix" >/dev/null
expect_file "$work/prefix/bin/stavora" "$work/prefix/share/man/man1/stavora.1.gz" \
  "$work/prefix/share/man/man5/stavora-tdf.5.gz" "$work/prefix/share/doc/stavora/route-files.md"

echo "== the zips"
# unzip finds 港町駅.bmp only when the zip marks its names as UTF-8, which Windows needs too.
for arch in win32:'Intel 80386' win64:'x86-64'; do
  name=StavoraDesktop-$version-${arch%%:*}
  unzip -q "dist/$name.zip" -d "$work/zip"
  dir=$work/zip/$name
  expect_file "$dir/StavoraDesktop.exe" "$dir/stavora.exe" "$dir/README.md" "$dir/docs/route-files.md" \
    "$dir/examples/sample/minato.tdf" "$dir/examples/sample/港町駅.bmp"
  for exe in StavoraDesktop.exe stavora.exe; do
    file -b "$dir/$exe" | grep -q "PE32.*${arch#*:}" || fail "$name.zip: $exe is $(file -b "$dir/$exe")"
  done
done

# A Wine prefix and display of this script's own. A 64-bit prefix: the 32-bit installer meets
# the 32-bit Program Files of 64-bit Windows. No desktop menu entries from the shortcut:
# winemenubuilder would write them outside Wine.
. scripts/wine-env.sh
export WINEARCH=win64 WINE_ENV_DLLOVERRIDES="winemenubuilder.exe=d"
trap wine_env_stop EXIT

echo "== a fresh Wine prefix"
wine_env_start "$root/build-pkg/wine" || fail "no Wine prefix"
drive_c=$WINEPREFIX/drive_c
echo "prefix ready after $(($(date +%s) - started)) s"

# What the prefix holds, to compare after the uninstaller: every file and folder of drive C
# but the temporary ones, and whatever of the registry names the program.
snapshot() {  # snapshot FILE
  (cd "$drive_c" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune -o -print |
    sort) >"$1"
  grep -i -h 'stavora' "$WINEPREFIX"/*.reg >>"$1" || true
}
# The values of the program's entry in the list of installed programs; a 32-bit program's
# entry lives in the 32-bit view of the registry.
uninstall_value() {  # uninstall_value NAME
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Stavora Desktop' \
    /v "$1" /reg:32 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
# The default value of a key of the classes Explorer reads (HKEY_CLASSES_ROOT), empty when the
# key is not there. reg names the default value in the prefix's language ("(既定)", in code page
# 932).
class_value() {  # class_value KEY
  wine reg query "HKCR\\$1" /ve 2>/dev/null | tr -d '\r' | LC_ALL=C sed -n 's/^ *([^)]*) *REG_[A-Z]* *//p'
}
# uninstall: runs the uninstall entry's command silently, as the list of installed programs
# would, and waits for the copy of itself that the uninstaller runs from the temporary folder.
uninstall() {
  local command
  command=$(uninstall_value QuietUninstallString)
  [ -n "$command" ] || fail "no QuietUninstallString"
  [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || fail "QuietUninstallString is $command"
  # shellcheck disable=SC2086 # the arguments after the program, as Windows would split them
  wine "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]} || fail "the uninstaller failed"
  wineserver -w
}

echo "== the portable converters on their own samples"
for arch in win32 win64; do
  dir=$work/zip/StavoraDesktop-$version-$arch
  [ "$(wine "$dir/stavora.exe" --version)" = "stavora $version" ] || fail "$arch: stavora.exe --version"
  mkdir -p "$work/$arch-out"
  wine "$dir/stavora.exe" convert --out "$(winepath -w "$work/$arch-out" 2>/dev/null)" \
    "$(winepath -w "$dir/examples/sample/minato.tdf" 2>/dev/null)" >/dev/null
  cmp "$work/$arch-out/StavoraDB.PDB" "$work/deb-out/StavoraDB.PDB" ||
    fail "the $arch zip's stavora.exe and the Debian package's stavora write different databases"
done

snapshot "$work/before.txt"

echo "== silent install into the default folder"
wine "$(winepath -w "$root/$setup" 2>/dev/null)" /S || fail "the installer failed"
wineserver -w
app="$drive_c/Program Files (x86)/Stavora Desktop"
expect_file "$app/StavoraDesktop.exe" "$app/stavora.exe" "$app/Uninstall.exe" "$app/README.md" \
  "$app/examples/sample/minato.tdf" "$app/examples/sample/港町駅.bmp"

echo "== the installed converter on the installed sample"
mkdir -p "$work/wine-out"
wine "C:\\Program Files (x86)\\Stavora Desktop\\stavora.exe" convert \
  --out "$(winepath -w "$work/wine-out" 2>/dev/null)" \
  "C:\\Program Files (x86)\\Stavora Desktop\\examples\\sample\\minato.tdf" >"$work/wine-rows.txt" ||
  { cat "$work/wine-rows.txt"; fail "the installed stavora.exe failed"; }
cmp "$work/wine-out/StavoraDB.PDB" "$work/deb-out/StavoraDB.PDB" ||
  fail "the installed stavora.exe and the Debian package's stavora write different databases"

echo "== the shortcut and the entry in the list of installed programs"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Stavora Desktop.lnk"
expect_file "$shortcut"
grep -a -q 'StavoraDesktop.exe' "$shortcut" || fail "the shortcut does not start StavoraDesktop.exe"
wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -q '|||Stavora Desktop$' ||
  fail "Stavora Desktop is not in the list of installed programs"
installed='C:\Program Files (x86)\Stavora Desktop'
for pair in "DisplayName=Stavora Desktop" "DisplayVersion=$version" \
  "Publisher=Stavora Desktop project" "UninstallString=\"$installed\\Uninstall.exe\"" \
  "DisplayIcon=$installed\\StavoraDesktop.exe,0" "InstallLocation=$installed"; do
  value=$(uninstall_value "${pair%%=*}")
  [ "$value" = "${pair#*=}" ] || fail "${pair%%=*} is '$value', not '${pair#*=}'"
done
size_kib=$(($(uninstall_value EstimatedSize)))
actual_kib=$(du -s -k --apparent-size "$app" | cut -f1)
difference=$((size_kib > actual_kib ? size_kib - actual_kib : actual_kib - size_kib))
if [ "$size_kib" -le 0 ] || [ "$difference" -gt 64 ]; then
  fail "EstimatedSize is $size_kib KiB for a folder of $actual_kib KiB"
fi

[ -z "$(class_value .tdf)" ] || fail "route files are associated without being asked for"

echo "== uninstall"
uninstall
snapshot "$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the uninstaller left the lines above behind"

echo "== silent install into a folder given with /D="
# As typed at a command prompt: /D= comes last and unquoted, spaces and all.
wine "$(winepath -w "$root/$setup" 2>/dev/null)" /S '/D=C:\Route' 'Tools\Stavora' ||
  fail "the installer failed"
wineserver -w
expect_file "$drive_c/Route Tools/Stavora/stavora.exe" "$drive_c/Route Tools/Stavora/Uninstall.exe"
[ ! -e "$app" ] || fail "/D= still installed into the default folder"
[ "$(uninstall_value InstallLocation)" = 'C:\Route Tools\Stavora' ] || fail "InstallLocation ignores /D="
uninstall
[ ! -e "$drive_c/Route Tools/Stavora" ] || fail "the uninstaller left C:\\Route Tools\\Stavora"
# Like every installer, it leaves the parent folder that /D= named.
rmdir "$drive_c/Route Tools"
snapshot "$work/after-d.txt"
diff "$work/before.txt" "$work/after-d.txt" || fail "the uninstaller left the lines above behind"

echo "== route files associated with the program when asked for (/ASSOCIATE)"
wine "$(winepath -w "$root/$setup" 2>/dev/null)" /S /ASSOCIATE || fail "the installer failed"
wineserver -w
[ "$(class_value .tdf)" = StavoraDesktop.tdf ] || fail ".tdf is '$(class_value .tdf)'"
command='"C:\Program Files (x86)\Stavora Desktop\StavoraDesktop.exe" "%1"'
[ "$(class_value 'StavoraDesktop.tdf\shell\open\command')" = "$command" ] ||
  fail "route files open with '$(class_value 'StavoraDesktop.tdf\shell\open\command')'"
uninstall
[ -z "$(class_value .tdf)" ] || fail "the uninstaller left the association of .tdf"
snapshot "$work/after-associate.txt"
diff "$work/before.txt" "$work/after-associate.txt" || fail "the uninstaller left the lines above"

echo "== the installer's pages: Japanese, and English on choice"
shots=$root/build-pkg/screenshots
rm -rf "$shots"
mkdir -p "$shots"
wait_for_window() {  # wait_for_window NAME_REGEX
  for _ in $(seq 120); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && { sleep 0.5; return 0; }
    sleep 0.25
  done
  fail "no window named $1"
}
shot() { xwd -root -silent | convert-im6.q16 xwd:- "$shots/$1"; }
# pages LANGUAGE_KEY TITLE NAME: starts the installer, picks a language in its first dialog
# (the system's own language is preselected, English is above it), and waits for the welcome
# page's window; ended there, before it installs anything.
pages() {
  local installer
  wine "$(winepath -w "$root/$setup" 2>/dev/null)" >/dev/null 2>&1 &
  installer=$!
  wait_for_window '^Installer Language$'
  [ -z "$1" ] || xdotool key "$1"
  shot "language-$3.png"
  xdotool key Return
  wait_for_window "^$2\$"
  shot "welcome-$3.png"
  wineserver -k
  wait "$installer" || true
}
pages '' 'Stavora Desktop セットアップ' ja
pages Up 'Stavora Desktop Setup' en
echo "screenshots in build-pkg/screenshots"
snapshot "$work/after-pages.txt"
diff "$work/before.txt" "$work/after-pages.txt" || fail "the installer's pages left the lines above"

echo "== package sizes"
LC_ALL=C ls -l dist/
echo "== package tests passed in $(($(date +%s) - started)) s"
