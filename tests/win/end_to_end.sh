#!/usr/bin/env bash
# Drives StavoraDesktop.exe from outside the process, as a user would: three route files kept in
# a folder of the user's own on C: (the sample and two lines made from it, one naming a picture
# that is not there), each imported with File > Import, its path typed into the file dialog and
# the notice confirmed; File > Export, the Desktop at the root of the folder browser confirmed
# with the keyboard; the About dialog; Ctrl+Q. Then checks the database on the Desktop against
# the Linux converter's over the same files, and keeps screenshots of the main window (the
# notice after the export, the list, the About dialog), as docs/ shows them.
#   end_to_end.sh PROGRAM.exe LINUX_STAVORA WORK_FOLDER SCREENSHOT_FOLDER
# Wine's environment and DISPLAY (an Xvfb of 1024x768 with nothing else on it) come from the
# caller.
set -euo pipefail
program=$(realpath "$1") linux=$(realpath "$2") work=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
convert=/usr/bin/convert-im6.q16

rm -rf "$work"
mkdir -p "$work" "$shots"
work=$(cd "$work" && pwd)
profile_windows=$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')
desktop=$(winepath -u "$profile_windows\\Desktop" 2>/dev/null)
routes_windows="$profile_windows\\Documents\\Routes"
routes=$(winepath -u "$routes_windows" 2>/dev/null)
rm -rf "$routes"
mkdir -p "$routes"
cp "$here/../../examples/sample/"* "$routes/"
# Two more lines from the sample: another name, and one whose route map is missing.
python3 - "$routes" <<'EOF'
import os, sys
folder = sys.argv[1]
sample = open(os.path.join(folder, 'minato.tdf'), 'rb').read()
name = '路線名=みなと臨海線'.encode('cp932')
for file, line, route_map in [('kaigan.tdf', '海岸線', 'route.bmp'),
                              ('yuuhi.tdf', '夕日ヶ浦線', 'yuuhi_map.bmp')]:
    text = sample.replace(name, ('路線名=' + line).encode('cp932'))
    text = text.replace('路線図=route.bmp'.encode('cp932'), ('路線図=' + route_map).encode('cp932'))
    open(os.path.join(folder, file), 'wb').write(text)
EOF
route_files=(minato.tdf kaigan.tdf yuuhi.tdf)
database="$desktop/StavoraDB.PDB"
rm -f "$database"

step() { echo "  e2e: $*"; }
key() { xdotool key --delay 60 "$@"; }

# Wine gives every window of the program an X window of its own inside the desktop; counting
# the mapped ones tells when a dialog has opened or closed.
windows_shown() { xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l; }
# What is on the screen, for a run that went wrong.
shown_windows() {
  local id
  echo "e2e: windows shown:"
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  $(xdotool getwindowname "$id" 2>/dev/null)"
  done
  echo "e2e: the program's output:"
  tail -n 20 "$work/program.log"
}
wait_for_windows() {  # wait_for_windows COUNT WHAT
  for _ in $(seq 120); do
    [ "$(windows_shown)" -eq "$1" ] && { sleep 0.5; return 0; }
    sleep 0.25
  done
  echo "e2e: timed out waiting for $2 ($(windows_shown) windows shown, $1 expected)" >&2
  shown_windows >&2
  exit 1
}

# The notices share the main window's caption.
wait_for_notice() {  # wait_for_notice WHAT
  for _ in $(seq 120); do
    [ "$(xdotool search --onlyvisible --name '^Stavora Desktop$' 2>/dev/null | wc -l)" -eq 2 ] &&
      { sleep 0.5; return 0; }
    sleep 0.25
  done
  echo "e2e: timed out waiting for $1" >&2
  shown_windows >&2
  exit 1
}

# The main window as the user sees it. A root capture leaves Wine's dialogs black, so each
# window named is captured by itself and laid over the root capture where it sits; the result
# is cut to the main window's frame.
shot() {  # shot FILE [WINDOW_NAME...]
  local file=$shots/$1
  shift
  xwd -root -silent | "$convert" xwd:- "$file"
  local name id x y
  for name in "$@"; do
    for id in $(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
      x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
      y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
      xwd -id "$id" -silent | "$convert" xwd:- "$work/window.png"
      "$convert" "$file" "$work/window.png" -geometry "+$x+$y" -composite "$file"
    done
  done
  "$convert" "$file" -crop "$main_frame" +repage "$file"
}

# A virtual desktop: Wine draws the frames and title bars itself, and takes the keyboard.
wine explorer /desktop=e2e,1024x768 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null || true' EXIT
desktop_window=
for _ in $(seq 120); do
  desktop_window=$(xdotool search --name '^e2e - Wine desktop$' 2>/dev/null | head -1 || true)
  [ -n "$desktop_window" ] && xdotool search --onlyvisible --name '^Stavora Desktop$' >/dev/null 2>&1 && break
  sleep 0.25
done
[ -n "$desktop_window" ] || { echo "e2e: the program did not appear" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$desktop_window"
main=$(windows_shown)
main_window=$(xdotool search --onlyvisible --name '^Stavora Desktop$' | head -1)
main_frame=$(xwininfo -id "$main_window" | awk '
  /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
  /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}')

for file in "${route_files[@]}"; do
  step "File > Import, typing $routes_windows\\$file"
  key alt+f i
  wait_for_windows $((main + 1)) "the file dialog"
  xdotool type --delay 20 "$routes_windows\\$file"
  key Return
  wait_for_notice "the import notice"
  step "confirming the notice"
  key Return
  wait_for_windows "$main" "the notice to close"
done

# On a busy machine Wine sometimes hands the folder browser the keyboard only after Home has
# gone by, and Return then takes another folder, where the database cannot be created. That is
# the keyboard's timing, not the export: the step is tried again, and said so, up to three times.
for attempt in 1 2 3; do
  step "File > Export, confirming the Desktop at the root of the folder browser"
  key alt+f e
  wait_for_windows $((main + 1)) "the folder browser"
  key Home Return
  wait_for_notice "the export notice"
  [ -f "$database" ] && break
  echo "  e2e: attempt $attempt wrote no database on the Desktop (another folder was chosen)"
  key Return
  wait_for_windows "$main" "the notice to close"
done
[ -f "$database" ] || { echo "e2e: three exports wrote no database at $database" >&2; shown_windows >&2; exit 1; }
shot notice.png 'Stavora Desktop'
step "confirming the notice"
key Return
wait_for_windows "$main" "the notice to close"
shot main.png

step "Help > About"
key alt+h a
wait_for_windows $((main + 1)) "the About dialog"
shot about.png 'Stavora Desktop version information'
key Return
wait_for_windows "$main" "the About dialog to close"

# Wine hands the keyboard back to the main window a moment after a dialog closes, later on a
# busy machine; a click into the empty part of the list first makes sure it has it, as a user
# would click before typing.
step "a click into the list, then Ctrl+Q"
read -r width height x y < <(echo "$main_frame" | tr 'x+' '  ')
xdotool mousemove $((x + width / 2)) $((y + height * 3 / 4)) click 1
sleep 0.5
key ctrl+q
for _ in $(seq 80); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "e2e: the program is still running after Ctrl+Q" >&2
  shown_windows >&2
  exit 1
fi
trap - EXIT

[ -f "$database" ] || { echo "e2e: no database at $database" >&2; exit 1; }
mkdir -p "$work/linux"
(cd "$routes" && "$linux" convert --out "$work/linux" "${route_files[@]}" >/dev/null 2>&1)
cmp "$database" "$work/linux/StavoraDB.PDB"
rm -f "$database"
step "the database on the Desktop is the Linux converter's, byte for byte"
