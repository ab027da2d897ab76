#!/usr/bin/env bash
# Builds what users install, from a fresh Debian machine, and leaves it in dist/:
#   StavoraDesktop-VERSION-setup.exe    the installer of the 32-bit Windows build (NSIS)
#   StavoraDesktop-VERSION-win32.zip    portable copies of the 32-bit and 64-bit Windows builds
#   StavoraDesktop-VERSION-win64.zip
#   stavora_VERSION-REVISION_amd64.deb  the converter with its manual page
# Release builds without the test suites, each in its own tree under build-pkg/; CPack makes the
# packages from their install rules. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages hold Japanese texts and file names: makensis crashes on them in the C locale that
# a fresh machine or an empty environment has. C.UTF-8 is built into Debian's C library.
export LC_ALL=C.UTF-8
jobs=$(($(nproc) < 8 ? $(nproc) : 8))

scripts/install-deps.sh packages

# configure_and_pack DIR CMAKE_ARGS...: a Release tree of the programs, then its packages in
# DIR/packages.
configure_and_pack() {
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DSTAVORA_TESTS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  rm -rf "$dir/packages"
  (cd "$dir" && cpack -B "$PWD/packages" >/dev/null)
}

configure_and_pack build-pkg/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
configure_and_pack build-pkg/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Debian's build flags (hardening included), given explicitly so that a rerun keeps them.
flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
eval "$flags"
configure_and_pack build-pkg/linux -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"

mkdir -p dist
rm -f dist/StavoraDesktop-*.exe dist/StavoraDesktop-*.zip dist/stavora_*.deb
cp build-pkg/win32/packages/*.exe build-pkg/win32/packages/*.zip build-pkg/win64/packages/*.zip \
  build-pkg/linux/packages/*.deb dist/
echo "== packages in dist/"
ls -l dist/
