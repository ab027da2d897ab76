#!/usr/bin/env bash
# Drives StavoraDesktop.exe from outside the process, as a user would: three route files kept in
# a folder of the user's own on C: (the sample and two lines made from it, one naming a picture
# that is not there), each imported with File > Import, its path typed into the file dialog and
# the notice confirmed; File > Export, the Desktop at the root of the folder browser chosen and
# confirmed with the keyboard; the About dialog; Ctrl+Q. Then checks the database on the Desktop
# against the Linux converter's over the same files, and keeps screenshots of the main window
# (the notice after the export, the list, the About dialog), as docs/ shows them.
#   end_to_end.sh PROGRAM.exe LINUX_STAVORA WORK_FOLDER SCREENSHOT_FOLDER
# Every key is pressed once the window and control that take it are there, as window_probe.exe
# (built next to PROGRAM.exe) sees them, each within a deadline; nothing is tried twice. A run
# that fails keeps the screen as failure.png in SCREENSHOT_FOLDER and prints what it saw.
# Wine's environment and DISPLAY (an Xvfb of 1024x768 with nothing else on it) come from the
# caller.
set -euo pipefail
program=$(realpath "$1") linux=$(realpath "$2") work=$3 shots=$4
here=$(cd "$(dirname "$0")" && pwd)
convert=/usr/bin/convert-im6.q16

rm -rf "$work"
mkdir -p "$work" "$shots"
rm -f "$shots/failure.png"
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

probe=$(dirname "$program")/window_probe.exe
[ -f "$probe" ] || { echo "e2e: no $probe (it is built with the Windows tests)" >&2; exit 1; }
desktop_name=e2e  # the Wine desktop the program runs in

# What was seen while the run waited, kept for a run that goes wrong.
seen_log=$work/seen.log
: >"$seen_log"

# What is on the screen, for a run that went wrong.
shown_windows() {
  local id
  echo "e2e: windows shown:"
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  $(xdotool getwindowname "$id" 2>/dev/null)"
  done
  echo "e2e: what the run waited for and saw:"
  cat "$seen_log"
  echo "e2e: the rows of the result list:"
  wine "$probe" "$desktop_name" --rows 'Stavora Desktop' 2>&1 | sed 's/^/  /'
  echo "e2e: the program's output:"
  tail -n 20 "$work/program.log"
}

# One attempt: whatever fails ends the run, with a capture of the whole screen and the log of
# what was seen.
finish() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    xwd -root -silent 2>/dev/null | "$convert" xwd:- "$shots/failure.png" 2>/dev/null &&
      echo "e2e: the screen as it was: $shots/failure.png" >&2
    shown_windows >&2
  fi
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null
  return 0
}
trap finish EXIT

# Waits until the window that takes the keys is as the conditions say (window_probe.cpp: the
# foreground window, the control with the keyboard focus, the folder browser's tree), at most
# 30 s, and leaves what it saw in `seen`.
seen=
wait_for() {  # wait_for WHAT CONDITION...
  local what=$1
  shift
  echo "waiting for $what:" >>"$seen_log"
  if ! seen=$(wine "$probe" "$desktop_name" --timeout 30000 "$@" 2>>"$seen_log"); then
    echo "$seen" >>"$seen_log"
    echo "e2e: $what did not come" >&2
    exit 1
  fi
  echo "  $seen" >>"$seen_log"
}
# The main window, with the keyboard.
wait_for_main() { wait_for "$1" --window 'Stavora Desktop' --focused; }
# A notice (it shares the main window's caption) with the keyboard on its OK button, drawn.
wait_for_notice() {  # wait_for_notice WHAT TEXT
  wait_for "$1" --window '#32770' --caption 'Stavora Desktop' --focus Button --drawn
  [[ $seen == *"saying \"$2\""* ]] || { echo "e2e: $1 is not \"$2\": $seen" >&2; exit 1; }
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
wine explorer "/desktop=$desktop_name,1024x768" "$program" >"$work/program.log" 2>&1 &
program_pid=$!
desktop_window=
for _ in $(seq 120); do
  desktop_window=$(xdotool search --name "^$desktop_name - Wine desktop\$" 2>/dev/null | head -1 || true)
  [ -n "$desktop_window" ] && xdotool search --onlyvisible --name '^Stavora Desktop$' >/dev/null 2>&1 && break
  sleep 0.25
done
[ -n "$desktop_window" ] || { echo "e2e: the program did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$desktop_window"
wait_for_main "the main window"
main_window=$(xdotool search --onlyvisible --name '^Stavora Desktop$' | head -1)
main_frame=$(xwininfo -id "$main_window" | awk '
  /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
  /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}')

for file in "${route_files[@]}"; do
  path="$routes_windows\\$file"
  step "File > Import, typing $path"
  key alt+f i
  wait_for "the file dialog" --window '#32770' --focus Edit
  xdotool type --delay 20 "$path"
  wait_for "the file name typed" --window '#32770' --focus Edit --focus-text "$path"
  key Return
  wait_for_notice "the import notice" 'ｲﾝﾎﾟｰﾄが終了しました。'
  step "confirming the notice"
  key Return
  wait_for_main "the main window after the notice"
done

# The folder browser opens with the keyboard on its OK button and nothing chosen in its tree;
# Shift+Tab takes the keyboard to the tree, Home chooses its root, the Desktop, and Return
# confirms it once the tree shows it chosen.
step "File > Export, choosing the Desktop at the root of the folder browser"
key alt+f e
wait_for "the folder browser" --window '#32770' --tree-ready --focus Button --focus-text OK
key shift+Tab
wait_for "the folder browser's tree" --window '#32770' --focus SysTreeView32
key Home
wait_for "the Desktop chosen in the tree" --window '#32770' --focus SysTreeView32 --tree-root
step "chosen: ${seen#*selected }"
key Return
wait_for_notice "the export notice" 'ｴｸｽﾎﾟｰﾄが終了しました。'
[ -f "$database" ] || { echo "e2e: the export wrote no database at $database" >&2; exit 1; }
shot notice.png 'Stavora Desktop'
step "confirming the notice"
key Return
wait_for "the main window after the notice" --window 'Stavora Desktop' --focused --drawn
shot main.png

step "Help > About"
key alt+h a
wait_for "the About dialog" --window '#32770' --caption 'Stavora Desktop version information' \
  --focus Button --drawn
shot about.png 'Stavora Desktop version information'
key Return
wait_for_main "the main window after the About dialog"

# The keyboard stays with the main window after a dialog closes; a click into the empty part of
# the list gives it to the list, as a user would click before typing, and Ctrl+Q must end the
# program from there too.
step "a click into the list, then Ctrl+Q"
read -r width height x y < <(echo "$main_frame" | tr 'x+' '  ')
xdotool mousemove $((x + width / 2)) $((y + height * 3 / 4)) click 1
wait_for "the list to take the keyboard" --window 'Stavora Desktop' --focus SysListView32
key ctrl+q
for _ in $(seq 80); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "e2e: the program is still running after Ctrl+Q" >&2
  exit 1
fi
program_pid=

[ -f "$database" ] || { echo "e2e: no database at $database" >&2; exit 1; }
mkdir -p "$work/linux"
(cd "$routes" && "$linux" convert --out "$work/linux" "${route_files[@]}" >/dev/null 2>&1)
cmp "$database" "$work/linux/StavoraDB.PDB"
rm -f "$database"
step "the database on the Desktop is the Linux converter's, byte for byte"
