# Sourced, not run: a private Wine under a Japanese locale with its own Xvfb, as the Windows tests
# and the benchmarks use it.
#   . scripts/wine-env.sh
#   wine_env_start DIR     builds the ja_JP.UTF-8 locale under DIR/locale, starts Xvfb on a
#                          free display (checked to be up), creates a fresh prefix in DIR/prefix
#                          with the fonts set up; exports LOCPATH, LC_ALL, WINEPREFIX, HOME,
#                          DISPLAY and the rest
#   wine_env_keep_server   keeps one wineserver up until wine_env_stop, rather than one started
#                          and ended with every program (not for callers that wait for Wine to
#                          end with `wineserver -w`)
#   wine_env_stop          ends this prefix's Wine and this Xvfb (call it from the caller's trap)
# Every Wine started through PATH after wine_env_start (wine, and wineboot, winepath and the
# like, which start wine-stable) runs without address randomization: see wine_env_wrappers.
# WINEARCH, when set by the caller, is kept; WINE_ENV_DLLOVERRIDES adds to the DLL overrides.
# DIR is the caller's own, so parallel runs in other folders do not meet.

wine_env_xvfb_pid=

# A display nobody uses: no lock file, no socket in /tmp, and no abstract socket, which X servers
# in other roots (a chroot's /tmp is its own) share with this one.
wine_env_free_display() {
  local n
  for n in $(seq 90 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    echo "$n"
    return 0
  done
  return 1
}

# Fonts a Japanese system has, as Wine can load them. fonts-wine holds Wine's own: Marlett draws
# the caption buttons (without it they read "0 1 r"), Tahoma and MS Sans Serif the Latin texts.
# The dialog and list fonts (ＭＳ Ｐゴシック for the About dialog, MS UI Gothic for message boxes
# and the result list) are mapped to UmePlus P Gothic, ＭＳ ゴシック to UmePlus Gothic. Measured
# here at 12 px (9 point), "Stavora Desktop Version 1.0" takes 157 px in UmePlus P Gothic, 154 in
# Sawarabi Gothic (which lacks thousands of kanji), 158 in IPAPGothic and Takao PGothic, 162 in
# VL PGothic and 164 in MigMix 1P; the system's ＭＳ Ｐゴシック is narrower than all of them, so
# the narrowest font that has every character wins. Every one of them gives a dialog base unit of
# 7 px. IPAGothic and Takao Gothic draw no "_" at 12 px; the UmePlus fonts do.
wine_env_fonts() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts name
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/*.ttf "$fonts/"
  for name in 'ＭＳ Ｐゴシック' 'MS PGothic' 'MS UI Gothic'; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d 'UmePlus P Gothic' /f \
      >/dev/null 2>&1
  done
  for name in 'ＭＳ ゴシック' 'MS Gothic'; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d 'UmePlus Gothic' /f \
      >/dev/null 2>&1
  done
  wineserver -w
}

# Wrappers first on PATH that start Wine without address randomization (setarch -R, inherited by
# the wine64 process it starts). Debian's Wine has no preloader: the 64-bit loader is a non-PIE
# program whose heap the kernel may place over the page where Wine maps Windows' shared user
# data; then Wine exits 1 before the program starts ("failed to map the shared user data"), about
# once in five thousand starts. Without randomization the heap always follows the loader.
wine_env_wrappers() {
  local bin=$1 name real
  mkdir -p "$bin"
  for name in wine wine-stable; do
    real=$(PATH=${PATH#"$bin:"} command -v "$name") || continue
    printf '#!/bin/sh\nexec setarch "$(uname -m)" -R "%s" "$@"\n' "$real" >"$bin/$name"
    chmod +x "$bin/$name"
  done
  case ":$PATH:" in
    *":$bin:"*) ;;
    *) export PATH="$bin:$PATH" ;;
  esac
}

wine_env_start() {
  local dir=$1 n display
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # Wine maps file names to Unix ones in the locale's character set, so the Japanese locale must
  # exist (as UTF-8) for pictures with Japanese names to be found. Built here, not installed.
  export LOCPATH=$dir/locale
  if [ ! -e "$LOCPATH/ja_JP.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$LOCPATH"
    localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8"
  fi
  # Wine's own error lines stay on: a run that fails before the program starts then says why
  # on standard error, where a normal run prints none of them.
  export LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all,err+all
  wine_env_wrappers "$dir/bin"
  export WINEDLLOVERRIDES="mscoree,mshtml=${WINE_ENV_DLLOVERRIDES:+;$WINE_ENV_DLLOVERRIDES}"
  export WINEPREFIX=$dir/prefix HOME=$dir/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share

  # Another run may take the display between the check and the start: then the next one.
  local attempt
  for attempt in 1 2 3 4 5; do
    display=$(wine_env_free_display) || { echo "wine-env: no free X display" >&2; return 1; }
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    wine_env_xvfb_pid=$!
    for n in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$display" ] && break
      kill -0 "$wine_env_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$wine_env_xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$display" ] && break
    echo "wine-env: Xvfb did not start on :$display:" >&2
    cat "$dir/xvfb.log" >&2
    kill "$wine_env_xvfb_pid" 2>/dev/null || true
    wine_env_xvfb_pid=
  done
  [ -n "$wine_env_xvfb_pid" ] || return 1
  export DISPLAY=":$display"

  # A fresh prefix every time: nothing of an earlier run (or of another locale) carries over.
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$HOME"
  # As a desktop user has them: Wine links the profile's Desktop and Documents to these, where
  # without them both would be the home folder itself.
  mkdir -p "$HOME/Desktop" "$HOME/Documents"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  wine_env_fonts
}

wine_env_keep_server() {
  wineserver -p
  # Wine's own background programs (services, the device manager, the desktop) start with the
  # first program and then live as long as the server, holding that program's standard output
  # and error: started here without any, so that a test's pipe ends when the test does.
  wineboot </dev/null >/dev/null 2>&1
}

# Safe under set -e, also when Wine or Xvfb has already ended.
wine_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$wine_env_xvfb_pid" ]; then kill "$wine_env_xvfb_pid" 2>/dev/null || true; fi
  wine_env_xvfb_pid=
  return 0
}
