#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine. Idempotent: packages that
# are already there are left alone. Run as root (or with sudo available).
#   install-deps.sh native    compilers, GoogleTest, Palm::PDB, picture tools, the stb PNG
#                             encoder, fuzzing and valgrind
#   install-deps.sh windows   the above plus mingw-w64, Wine (32 and 64 bit), Xvfb, xdotool, fonts,
#                             and the locale sources a Japanese UTF-8 locale is built from
set -euo pipefail
mode=${1:-native}

native_pkgs=(cmake g++ make libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev
  libpalm-perl imagemagick netpbm valgrind python3 file libstb-dev)
windows_pkgs=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 wine32
  xvfb xdotool x11-apps fonts-ipafont-gothic fonts-wine locales)

pkgs=("${native_pkgs[@]}")
[ "$mode" = windows ] && pkgs+=("${windows_pkgs[@]}")

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$mode" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
