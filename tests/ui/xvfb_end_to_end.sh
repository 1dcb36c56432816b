#!/bin/sh
# The real trelvix on an X server (Xvfb): a batch run with the main window
# shown adds three generated recordings, converts them (ffprobe reads the AVI) and
# closes by itself; the window is seen on the server while it runs and saves
# a picture of itself mid-way into the build tree.
# usage: xvfb_end_to_end.sh BIN_DIR SCREENSHOT.png
set -eu
bin=$1
screenshot=$2

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi
for tool in ffprobe xwininfo xdpyinfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/trelvix-xvfb.XXXXXX")
server=
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number to fd 3; it is
# started again when clients cannot reach it (another server took that
# display's socket meanwhile).
start_server() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  server=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || return 1
  display=":$(cat "$work/display")"
  for _ in $(seq 20); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
display=
for attempt in 1 2 3; do
  start_server && break
  echo "Xvfb on ${display:-no display} not reachable (attempt $attempt)"
  cat "$work/xvfb.log"
  kill "$server" 2>/dev/null || true
  server=
done
[ -n "$server" ] || { echo "Xvfb did not start"; exit 1; }

mkdir -p "$work/recordings" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
for camera in "cam1 600" "cam2 150" "cam3 150"; do
  set -- $camera
  "$bin/samplegen" --format 1 --frames "$2" --size 352x288 "$work/recordings/$1.264" >/dev/null 2>&1
done
cat >"$work/batch.ini" <<INI
[Batch Convert Setting]
Source Path=$work/recordings/*.264
Show Main Window=Yes
Show Tray Icon=No
Exit On Complete=Yes
INI

mkdir -p "$(dirname "$screenshot")"
rm -f "$screenshot"
here=$(cd "$(dirname "$0")" && pwd)
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" HOME="$work" \
  XDG_RUNTIME_DIR="$work/runtime" LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/xvfb_leak_suppressions.txt" \
  TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/xvfb_thread_suppressions.txt" \
  TRELVIX_LIBRARY_PATH="$bin" TRELVIX_SCREENSHOT="$screenshot" \
  "$bin/trelvix" "$work/batch.ini" >"$work/trelvix.log" 2>&1 &
program=$!

# The main window on the server while the program runs.
seen=no
while kill -0 "$program" 2>/dev/null; do
  if DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Trelvix - CCTV recording converter"'; then
    seen=yes
  fi
  sleep 0.1
done
status=0
wait "$program" || status=$?
program=
cat "$work/trelvix.log"
[ "$status" -eq 0 ] || { echo "trelvix ended with status $status"; exit 1; }
[ "$seen" = yes ] || { echo "the main window never appeared on $display"; exit 1; }

for camera in "cam1 600" "cam2 150" "cam3 150"; do
  set -- $camera
  facts=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height \
    -of csv=p=0 "$work/recordings/$1.avi")
  echo "ffprobe $1.avi: $facts"
  [ "$facts" = "352,288,$2" ] || { echo "unexpected AVI $1.avi: $facts"; exit 1; }
done

[ -s "$screenshot" ] || { echo "no screenshot at $screenshot"; exit 1; }
[ "$(head -c 8 "$screenshot" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG"; exit 1; }
echo "screenshot: $screenshot"
