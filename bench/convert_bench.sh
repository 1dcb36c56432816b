#!/usr/bin/env bash
# Conversion speed and memory of trelvix against ffmpeg, in the same run and
# on the same stream: 60 s of 704x576 at 25 fps H.264 (1500 pictures).
#
#   bench/convert_bench.sh           # Release build in $BUILD, best of 3 runs each
#
# Measured with /usr/bin/time -v (best wall time of ROUNDS runs; peak resident
# memory of that run):
#   trelvix FP0   trelvix REC OUT.avi, "Frame Pause" 0 (no rest after a picture, the default)
#   trelvix FP3   the same with "Frame Pause" 3
#   ffmpeg        ffmpeg -i same.h264 -c:v msmpeg4v2 OUT.avi, the elementary
#                 stream the recording holds
#   NH no sound   the same length and size with 8000 Hz G.711 sound beside the
#                 pictures (NH's DHAV packets, read by our libdhplay.so),
#                 "Convert Audio" 0
#   NH sound      the same with "Convert Audio" 1 (MP3 sound stream)
# REC is that stream in recorder layout 19 (FormatId 19). Ratios are
# trelvix / ffmpeg wall time (above 1: trelvix is slower); the sound's cost is
# (NH sound - NH no sound) / NH no sound.
#
#   PARTS="video sound"              # which comparisons run (both by default)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-/tmp/build-bench-${USER:-$(id -un)}}
FRAMES=${FRAMES:-1500}
SIZE=${SIZE:-704x576}
ROUNDS=${ROUNDS:-3}
PARTS=${PARTS:-video sound}

if [[ ! -x /usr/bin/time ]]; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get install -y -qq time >/dev/null
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIX_SANITIZE= -DTRELVIX_TESTS=OFF >/dev/null
ninja -C "$BUILD" trelvix Quorbel samplegen decodebench OpenDhplay >/dev/null
BIN=$BUILD/bin

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
STREAM=$WORK/same.h264
REC=$WORK/rec.264
wants() { [[ " $PARTS " == *" $1 "* ]]; }
if wants video; then
  "$BIN/decodebench" encode --frames "$FRAMES" --size "$SIZE" "$STREAM" >/dev/null
  # FormatId 19 holds the same encoder output as same.h264 (same options).
  "$BIN/samplegen" --format 19 --frames "$FRAMES" --size "$SIZE" --no-filler "$REC" 2>/dev/null
fi

# Settings of the benchmark's own, one folder per frame pause and sound.
settings() {  # settings FOLDER PAUSE [CONVERT_AUDIO]
  mkdir -p "$1/trelvix"
  printf '[Setting]\nDefault Folder=%s\nFrame Pause=%s\nConvert Audio=%s\n' "$WORK" "$2" "${3:-1}" \
    >"$1/trelvix/Converter.ini"
}
settings "$WORK/fp0" 0
settings "$WORK/fp3" 3
settings "$WORK/nosound" 0 0
settings "$WORK/sound" 0 1

# One run under /usr/bin/time -v: prints "SECONDS KBYTES CPU_SECONDS" (wall
# time, peak memory, user + system time).
measure() {
  local log=$WORK/time.log
  /usr/bin/time -v "$@" >/dev/null 2>"$log" || { cat "$log" >&2; return 1; }
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
    /Maximum resident set size/ { kb = $2 }
    /User time \(seconds\)|System time \(seconds\)/ { cpu += $2 }
    END { printf "%.3f %d %.3f\n", s, kb, cpu }' "$log"
}
field() { echo "$2" | cut -d' ' -f"$1"; }  # field N "SECONDS KBYTES CPU_SECONDS"

best() {  # best of ROUNDS: the measure of the fastest run
  local b="" t i
  for ((i = 0; i < ROUNDS; i++)); do
    t=$(measure "$@")
    if [[ -z $b ]] || awk -v t="$(field 1 "$t")" -v b="$(field 1 "$b")" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  echo "$b"
}

frames_of() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() {  # row NAME MEASURE AVI
  printf '%-14s %8.3f s %8.1f MiB %8.3f s  %5s pictures  %6.1f MiB out\n' "$1" "$(field 1 "$2")" \
    "$(awk -v k="$(field 2 "$2")" 'BEGIN { print k / 1024 }')" "$(field 3 "$2")" "$(frames_of "$3")" \
    "$(awk -v b="$(stat -c %s "$3")" 'BEGIN { print b / 1048576 }')"
}
cost() {  # cost N MEASURE_WITH MEASURE_WITHOUT: field N's growth in percent
  awk -v a="$(field "$1" "$2")" -v b="$(field "$1" "$3")" 'BEGIN { printf "%+.1f%%", (a - b) * 100 / b }'
}

echo "stream: $FRAMES pictures $SIZE H.264; cores: $(nproc); best of $ROUNDS;" \
  "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "               wall time   peak memory  CPU time"
if wants video; then
  fp0=$(best env XDG_CONFIG_HOME="$WORK/fp0" TRELVIX_LIBRARY_PATH="$BIN" "$BIN/trelvix" "$REC" "$WORK/fp0.avi")
  fp3=$(best env XDG_CONFIG_HOME="$WORK/fp3" TRELVIX_LIBRARY_PATH="$BIN" "$BIN/trelvix" "$REC" "$WORK/fp3.avi")
  ff=$(best ffmpeg -nostdin -y -i "$STREAM" -c:v msmpeg4v2 "$WORK/ffmpeg.avi")
  row "trelvix FP0" "$fp0" "$WORK/fp0.avi"
  row "trelvix FP3" "$fp3" "$WORK/fp3.avi"
  row "ffmpeg" "$ff" "$WORK/ffmpeg.avi"
  echo "ratio trelvix FP0 / ffmpeg: $(ratio "$(field 1 "$fp0")" "$(field 1 "$ff")")"
  echo "ratio trelvix FP3 / ffmpeg: $(ratio "$(field 1 "$fp3")" "$(field 1 "$ff")")"
fi
if wants sound; then
  SOUNDREC=$WORK/sound.dav
  "$BIN/samplegen" --maker NH --sound --frames "$FRAMES" --size "$SIZE" "$SOUNDREC" >/dev/null 2>&1
  off=$(best env XDG_CONFIG_HOME="$WORK/nosound" TRELVIX_LIBRARY_PATH="$BIN" "$BIN/trelvix" "$SOUNDREC" \
    "$WORK/nosound.avi")
  on=$(best env XDG_CONFIG_HOME="$WORK/sound" TRELVIX_LIBRARY_PATH="$BIN" "$BIN/trelvix" "$SOUNDREC" "$WORK/sound.avi")
  row "NH no sound" "$off" "$WORK/nosound.avi"
  row "NH sound" "$on" "$WORK/sound.avi"
  echo "sound stream: $(ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate -of csv=p=0 \
    "$WORK/sound.avi")"
  echo "sound cost: $(cost 1 "$on" "$off") wall time, $(cost 3 "$on" "$off") CPU time (budget 10%)"
fi
