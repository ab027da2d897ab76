#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine. Idempotent: packages that
# are already there are left alone. Run as root (or with sudo available). Every command a script
# or a test runs comes from a package named here (or from Debian's essential set).
#   install-deps.sh build     what building the converter needs, and no more: the compiler,
#                             cmake, the stb PNG encoder, the JSON library (nlohmann-json3-dev)
#                             and zlib; what scripts/run-sample.sh uses
#   install-deps.sh native    the above plus what the native tests use: GoogleTest, Google
#                             Benchmark, Palm::PDB, picture tools, fuzzing (clang and its runtime),
#                             valgrind, and the SARIF readers the check's tests use (a JSON Schema
#                             validator, and Microsoft's SARIF Multitool with the SARIF 2.1.0
#                             schema from npm), Neovim, whose error formats read the check's
#                             compilers' form, Neovim and Emacs with eglot as clients of the
#                             language server, and gettext, whose tools check the message
#                             catalogues
#   install-deps.sh windows   the native set plus mingw-w64, Wine (32 and 64 bit), Xvfb, the X tools
#                             the end-to-end run drives and captures the screen with, the fonts,
#                             and the locale sources a Japanese UTF-8 locale is built from
#   install-deps.sh packages  the above plus what packaging and its tests use: makensis (nsis),
#                             dpkg-shlibdeps and dpkg-buildflags (dpkg-dev), lintian, unzip, man
set -euo pipefail
usage="usage: scripts/install-deps.sh build|native|windows|packages"
[ $# -le 1 ] || { echo "$usage" >&2; exit 2; }
mode=${1:-native}

# cmake, g++, make: the build; libstb-dev: the PNG encoder of dump --pictures;
# nlohmann-json3-dev: the JSON writer of check --format json|sarif (header-only, so the cross
# builds take the same header); zlib1g-dev: the inflating of a feed's zip.
build_pkgs=(cmake g++ make libstb-dev nlohmann-json3-dev zlib1g-dev)
# ctest comes with cmake; clang: the fuzz targets; perl with Palm::PDB: the independent database
# reader; imagemagick (convert-im6.q16) and netpbm: pictures the tests write with real tools, and
# the screenshots; python3-jsonschema: the SARIF schema checked in the tests; strace: the runs
# killed at a chosen system call; neovim: the check's compilers' form read by Vim's error formats,
# and with emacs-nox and elpa-eglot the language server's clients; gettext: the message
# catalogues checked against the sources (xgettext, msgcmp, msgfmt); time: /usr/bin/time -v, the
# peak memory of a whole process in bench/RESULTS.md.
native_pkgs=("${build_pkgs[@]}" libgtest-dev googletest libbenchmark-dev clang
  libpalm-perl perl imagemagick netpbm valgrind python3 python3-jsonschema strace neovim emacs-nox
  elpa-eglot gettext time)
# xvfb: the display; xdotool: keys and window search; x11-apps (xwd) and x11-utils (xwininfo):
# screen captures of each window where it sits; fonts-wine: Wine's own system fonts, which draw
# the caption buttons; the Japanese fonts the prefix maps the dialog and list fonts to (see
# scripts/wine-env.sh); locales: the ja_JP sources localedef builds the locale from;
# libz-mingw-w64-dev: zlib for the Windows builds, linked into them.
windows_pkgs=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64
  wine32 xvfb xdotool x11-apps x11-utils fonts-wine fonts-umeplus locales libz-mingw-w64-dev)
package_pkgs=(nsis dpkg-dev lintian unzip man-db)

case $mode in
  build) pkgs=("${build_pkgs[@]}") ;;
  native) pkgs=("${native_pkgs[@]}") ;;
  windows) pkgs=("${native_pkgs[@]}" "${windows_pkgs[@]}") ;;
  packages) pkgs=("${native_pkgs[@]}" "${windows_pkgs[@]}" "${package_pkgs[@]}") ;;
  *) echo "install-deps.sh: unknown mode '$mode'" >&2; echo "$usage" >&2; exit 2 ;;
esac

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

updated=0
install() {  # install PACKAGE...: those not yet installed
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$updated" = 0 ]; then
    $SUDO apt-get update -q
    updated=1
  fi
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
}

if [ "$mode" != build ] && [ "$mode" != native ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
install "${pkgs[@]}"
# Building the converter needs nothing more.
[ "$mode" = build ] && exit 0

# libFuzzer and the sanitizer runtimes come with clang's own version: whichever clang is
# installed (Debian's default or a newer one), its runtime package.
clang_major=$(clang -dumpversion | cut -d. -f1)
install "libclang-rt-$clang_major-dev"

# Microsoft's SARIF Multitool, a SARIF reader and validator that also ships the SARIF 2.1.0
# schema, from the npm registry (a self-contained Linux program in its package). Unpacked into
# /opt/stavora-sarif, where tests/CMakeLists.txt looks for it; npm comes from Debian when the
# machine has none. The package runs as root on the test machine, so it is run only when it is
# the very package pinned here, byte for byte.
sarif_version=5.7.0
sarif_sha256=27d8e3e96dde578a23b7c45035b8d741fece5731e2700aa068015b8c44d1514e
sarif_dir=/opt/stavora-sarif
if [ ! -x "$sarif_dir/package/Sarif.Multitool" ] ||
    [ "$(cat "$sarif_dir/version" 2>/dev/null)" != "$sarif_version" ]; then
  command -v npm >/dev/null || install npm
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --loglevel=error "@microsoft/sarif-multitool-linux@$sarif_version" >/dev/null)
  if ! (cd "$tmp" && echo "$sarif_sha256  microsoft-sarif-multitool-linux-$sarif_version.tgz" |
      sha256sum --check --quiet); then
    echo "install-deps.sh: the SARIF Multitool package is not the one pinned here" >&2
    rm -rf "$tmp"
    exit 1
  fi
  $SUDO rm -rf "$sarif_dir"
  $SUDO mkdir -p "$sarif_dir"
  $SUDO tar -xzf "$tmp"/microsoft-sarif-multitool-linux-*.tgz -C "$sarif_dir"
  $SUDO chmod +x "$sarif_dir/package/Sarif.Multitool"
  echo "$sarif_version" | $SUDO tee "$sarif_dir/version" >/dev/null
  rm -rf "$tmp"
fi
