#!/usr/bin/env bash
# Converting a folder of recordings one at a time and two at a time, against
# ffmpeg doing the same work one after another and under GNU parallel -j2, in
# the same run and on the same streams: 8 recordings of 60 s of 704x576 at
# 25 fps H.264 (1500 pictures each).
#
#   bench/jobs_bench.sh        # Release build in $BUILD
#
# Each row is one run under /usr/bin/time -v: wall time, CPU time (user +
# system, children included) and peak memory (the largest single process).
#   trelvix --jobs 1      trelvix --jobs 1 BATCH.ini
#   trelvix --jobs 2      trelvix --jobs 2 BATCH.ini
#   ffmpeg one by one     ffmpeg -i same.h264 -c:v msmpeg4v2 OUT.avi, 8 times in a row
#   parallel -j2 ffmpeg   the same 8 commands under parallel -j2
# The recordings are the stream in recorder layout 19 (FormatId 19).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-/tmp/build-bench-${USER:-$(id -un)}}
FRAMES=${FRAMES:-1500}
SIZE=${SIZE:-704x576}
COUNT=${COUNT:-8}

for tool in /usr/bin/time parallel; do
  if ! command -v "$tool" >/dev/null; then
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO=sudo
    $SUDO apt-get install -y -qq time parallel >/dev/null
  fi
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIX_SANITIZE= -DTRELVIX_TESTS=OFF >/dev/null
ninja -C "$BUILD" trelvix Quorbel samplegen decodebench >/dev/null
BIN=$BUILD/bin

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
STREAM=$WORK/same.h264
"$BIN/decodebench" encode --frames "$FRAMES" --size "$SIZE" "$STREAM" >/dev/null
mkdir -p "$WORK/rec" "$WORK/streams"
# FormatId 19 holds the same encoder output as same.h264 (same options).
"$BIN/samplegen" --format 19 --frames "$FRAMES" --size "$SIZE" --no-filler "$WORK/rec/cam1.264" 2>/dev/null
for ((i = 1; i <= COUNT; i++)); do
  [[ $i -gt 1 ]] && cp "$WORK/rec/cam1.264" "$WORK/rec/cam$i.264"
  cp "$STREAM" "$WORK/streams/cam$i.h264"
done

mkdir -p "$WORK/config/trelvix"
printf '[Setting]\nDefault Folder=%s\n' "$WORK" >"$WORK/config/trelvix/Converter.ini"
batch() {  # batch OUTFOLDER: a batch file converting rec/ into it
  mkdir -p "$WORK/$1"
  printf '[Batch Convert Setting]\nSource Path=%s/rec/*.264\nDestination Path=%s/%s/\n' "$WORK" "$WORK" "$1" \
    >"$WORK/$1.ini"
  echo "$WORK/$1.ini"
}

# One run under /usr/bin/time -v: prints "WALL CPU KBYTES".
measure() {
  local log=$WORK/time.log
  /usr/bin/time -v "$@" >/dev/null 2>"$log" || { cat "$log" >&2; return 1; }
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
    /User time/ { u = $2 } /System time/ { y = $2 }
    /Maximum resident set size/ { kb = $2 }
    END { printf "%.2f %.2f %d\n", s, u + y, kb }' "$log"
}

run_trelvix() {  # run_trelvix JOBS OUTFOLDER
  measure env XDG_CONFIG_HOME="$WORK/config" TRELVIX_LIBRARY_PATH="$BIN" "$BIN/trelvix" --jobs "$1" "$(batch "$2")"
}
ffmpeg_one() { ffmpeg -nostdin -v error -y -i "$1" -c:v msmpeg4v2 "$2"; }
export -f ffmpeg_one

t1=$(run_trelvix 1 out1)
t2=$(run_trelvix 2 out2)
mkdir -p "$WORK/ff1" "$WORK/ff2"
f1=$(measure bash -c 'for s in "$1"/streams/*.h264; do ffmpeg_one "$s" "$1/ff1/$(basename "$s").avi"; done' _ "$WORK")
f2=$(measure parallel -j2 --will-cite ffmpeg_one {} "$WORK/ff2/{/}.avi" ::: "$WORK"/streams/*.h264)

frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
for f in "$WORK"/out1/*.avi "$WORK"/out2/*.avi "$WORK"/ff1/*.avi "$WORK"/ff2/*.avi; do
  [[ $(frames "$f") == "$FRAMES" ]] || { echo "$f: not $FRAMES pictures" >&2; exit 1; }
done
[[ $(ls "$WORK"/out2/*.avi | wc -l) == "$COUNT" ]] || { echo "--jobs 2 did not write $COUNT files" >&2; exit 1; }

row() {  # row NAME "WALL CPU KBYTES"
  read -r wall cpu kb <<<"$2"
  printf '| %-21s | %7.2f s | %7.2f s | %7.1f MiB |\n' "$1" "$wall" "$cpu" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
}
echo "$COUNT recordings of $FRAMES pictures $SIZE H.264; cores: $(nproc)"
echo "| run                   | wall time | CPU time  | peak memory |"
echo "|-----------------------|-----------|-----------|-------------|"
row "trelvix --jobs 1" "$t1"
row "trelvix --jobs 2" "$t2"
row "ffmpeg one by one" "$f1"
row "parallel -j2 ffmpeg" "$f2"
awk -v a="${t2%% *}" -v b="${f2%% *}" 'BEGIN { printf "ratio trelvix --jobs 2 / parallel -j2 ffmpeg (wall): %.2f\n", a / b }'
