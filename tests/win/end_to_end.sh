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

# Starts the program with ARGUMENTS on its command line, in a virtual desktop: Wine draws the
# frames and title bars itself, and takes the keyboard. Returns once its main window is there.
start_program() {  # start_program [ARGUMENT...]
  wine explorer "/desktop=$desktop_name,1024x768" "$program" "$@" >>"$work/program.log" 2>&1 &
  program_pid=$!
  # The main window is drawn inside the desktop's, so the desktop is there once it is.
  timeout 30 xdotool search --sync --onlyvisible --name '^Stavora Desktop$' >/dev/null 2>&1 ||
    { echo "e2e: the program did not appear within 30 s" >&2; exit 1; }
  desktop_window=$(xdotool search --name "^$desktop_name - Wine desktop\$" 2>/dev/null | head -1 || true)
  [ -n "$desktop_window" ] || { echo "e2e: the program's window has no Wine desktop" >&2; exit 1; }
  xdotool windowfocus --sync "$desktop_window"
}

# Ctrl+Q, and the program must end.
quit_program() {
  key ctrl+q
  # tail ends with the process: the program's end, waited for with a deadline.
  timeout 20 tail --pid="$program_pid" -f /dev/null ||
    { echo "e2e: the program is still running 20 s after Ctrl+Q" >&2; exit 1; }
  program_pid=
}

: >"$work/program.log"
start_program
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
quit_program

[ -f "$database" ] || { echo "e2e: no database at $database" >&2; exit 1; }
mkdir -p "$work/linux"
(cd "$routes" && "$linux" convert --out "$work/linux" "${route_files[@]}" >/dev/null 2>&1)
cmp "$database" "$work/linux/StavoraDB.PDB"
rm -f "$database"
step "the database on the Desktop is the Linux converter's, byte for byte"

# ---- Files from Explorer and feeds -----------------------------------------------------------
# The program started with a route file on its command line, as Explorer starts it for a
# double-click or "Open with": the route is imported as File > Import imports it.
step "started with $routes_windows\\minato.tdf on its command line"
start_program "$routes_windows\\minato.tdf"
wait_for_notice "the import notice" 'ｲﾝﾎﾟｰﾄが終了しました。'
key Return
wait_for_main "the main window after the notice"
rows=$(wine "$probe" "$desktop_name" --rows 'Stavora Desktop' 2>/dev/null | tr -d '\r')
[[ $rows == *"$routes_windows\\minato.tdf | ｲﾝﾎﾟｰﾄ | 成功"* ]] ||
  { echo "e2e: the route file given is not in the list: $rows" >&2; exit 1; }
quit_program

# The feeds: the sample feed as a zip, and, written here, one large enough that the 32-bit
# program reads it for seconds (sixty routes of twenty stations, 1,000 trips each, each way in
# turn: 1,200,000 stop times), in a folder. The edition written is the one in force on the day set here.
export STAVORA_TODAY=20260601
feeds_windows="$profile_windows\\Documents\\Feeds"
feeds=$(winepath -u "$feeds_windows" 2>/dev/null)
rm -rf "$feeds"
mkdir -p "$feeds"
python3 - "$here" "$here/../gtfs/minato-feed" "$feeds" <<'PYTHON'
import os, sys, zipfile
sys.path.insert(0, sys.argv[1])
from compare_conversions import write_large_feed
source, feeds = sys.argv[2], sys.argv[3]
with zipfile.ZipFile(os.path.join(feeds, "minato-feed.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for entry in sorted(os.listdir(source)):
        z.write(os.path.join(source, entry), entry)
write_large_feed(os.path.join(feeds, "large-feed"), routes=60, stations=20, trips=1000)
PYTHON

# What `stavora gtfs` writes from FEED, into FOLDER.
linux_gtfs() {  # linux_gtfs FEED FOLDER
  "$linux" gtfs --out "$2" "$1" >/dev/null 2>&1 || [ $? -eq 1 ]
}

# The feed dialog as it opens: the keyboard on the list of routes, every control drawn.
wait_for_feed_dialog() {
  wait_for "the feed dialog" --window '#32770' --caption '時刻表ﾃﾞｰﾀから作成' \
    --focus SysListView32 --drawn
}

# Started with FEED on its command line: the feed dialog (kept as SHOT when given), Enter
# converts, the progress window comes and goes, the notice says how many route files were
# written where; the list then holds every route file's import, in order, and FOLDER, beside the
# feed, is what `stavora gtfs` writes.
convert_given_feed() {  # convert_given_feed FEED FOLDER [SHOT]
  local feed=$1 folder=$2 reference=$work/linux-$2 count imported expected
  start_program "$feeds_windows\\$feed"
  wait_for_feed_dialog
  [ -z "${3:-}" ] || shot "$3" '時刻表ﾃﾞｰﾀから作成'
  key Return
  linux_gtfs "$feeds/$feed" "$reference"
  count=$(find "$reference" -name '*.tdf' | wc -l)
  wait_for "the notice of the files written" --window '#32770' --caption 'Stavora Desktop' \
    --focus Button --drawn --timeout 240000
  [[ $seen == *"saying \"${count}個の路線ﾌｧｲﾙを作成しました。"* ]] ||
    { echo "e2e: the notice does not say $count route files: $seen" >&2; exit 1; }
  key Return
  wait_for_main "the main window after the notice"
  diff -r "$reference" "$feeds/$folder" >&2 ||
    { echo "e2e: the program wrote other files than stavora gtfs from $feed" >&2; exit 1; }
  imported=$(wine "$probe" "$desktop_name" --rows 'Stavora Desktop' 2>/dev/null | tr -d '\r' |
    grep -F ' | ｲﾝﾎﾟｰﾄ | 成功' | sed 's/ | .*//')
  expected=$(cd "$reference" && for file in *.tdf; do echo "$feeds_windows\\$folder\\$file"; done)
  [ "$imported" = "$expected" ] ||
    { echo "e2e: the list imported $imported, not $expected" >&2; exit 1; }
  step "$folder is what stavora gtfs writes, byte for byte, its $count route files imported"
}

step "started with $feeds_windows\\minato-feed.zip on its command line"
convert_given_feed minato-feed.zip minato-feed feed-dialog.png
shot feed-main.png
quit_program

# The large feed: cancelled in the progress window, nothing is written; then converted whole by
# the 32-bit program, every route imported, the folder what `stavora gtfs` writes.
step "started with the large feed, cancelled in the progress window"
start_program "$feeds_windows\\large-feed"
wait_for_feed_dialog
key Return
# Cancelled as soon as the window is there: the feed is read for seconds, the routes made after.
wait_for "the progress window" --window '#32770' --caption '路線ﾌｧｲﾙの作成' --focus Button --drawn
key Return
shot progress.png '路線ﾌｧｲﾙの作成'
wait_for_notice "the notice of the cancel" '作成を中止しました。ﾌｧｲﾙは作成されていません。'
[ ! -e "$feeds/large-feed-tdf" ] || { echo "e2e: the cancelled run left files" >&2; exit 1; }
[ -z "$(find "$feeds" -name '.stavora-*')" ] || { echo "e2e: temporaries left" >&2; exit 1; }
key Return
wait_for_main "the main window after the notice"
# Ctrl+G is File > 時刻表ﾃﾞｰﾀから作成 (GTFS)...: its open dialog, closed again.
step "Ctrl+G, the feed's open dialog"
key ctrl+g
wait_for "the feed's open dialog" --window '#32770' --focus Edit
key Escape
wait_for_main "the main window after the open dialog"
quit_program
step "started with the large feed again, converted whole"
convert_given_feed large-feed large-feed-tdf
quit_program
