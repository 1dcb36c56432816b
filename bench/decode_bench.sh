#!/usr/bin/env bash
# Decoding speed of Quorbel's H.264 path against ffmpeg, in the same run and
# on the same stream: 60 s of 704x576 at 25 fps (1500 frames).
#
#   bench/decode_bench.sh            # Release build in $BUILD, 3 rounds each
#
# Measured, best of ROUNDS wall-clock times:
#   decoder  tools/decodebench: the library's FFmpegDecoder alone on the
#            elementary stream (decode + conversion to planar 4:2:0)
#   qzplay   when tools/qzplay is built: the recording played through Quorbel
#            with a decode callback that does nothing (reader, decoder and
#            delivery)
#   ffmpeg   ffmpeg -threads N -i same.h264 -f null - (N = our thread count),
#            and with -threads 1
#   AVI      when qzplay is built: a FormatId 36 AVI (H.264, written by
#            libavformat's avi muxer) played through Quorbel with qzplay,
#            against ffmpeg -threads N -i rec.avi -f null - on the same file
# Ratios are ours / ffmpeg's wall time (above 1: we are slower).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-/tmp/build-bench-${USER:-$(id -un)}}
FRAMES=${FRAMES:-1500}
SIZE=${SIZE:-704x576}
ROUNDS=${ROUNDS:-3}
# Extra qzplay arguments (qzplay always plays with a do-nothing decode callback).
QZPLAY_ARGS=${QZPLAY_ARGS:-}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIX_SANITIZE= -DTRELVIX_TESTS=OFF >/dev/null
targets=(decodebench)
have_qzplay=0
if [[ -f "$ROOT/tools/qzplay_main.cpp" ]]; then
  targets+=(qzplay samplegen Quorbel)
  have_qzplay=1
fi
ninja -C "$BUILD" "${targets[@]}" >/dev/null
BIN=$BUILD/bin

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
STREAM=$WORK/same.h264
"$BIN/decodebench" encode --frames "$FRAMES" --size "$SIZE" "$STREAM"

# Wall seconds of one run of the command given.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }' 
}

best() {  # best of ROUNDS wall times of the command given
  local b="" t i
  for ((i = 0; i < ROUNDS; i++)); do
    t=$(wall "$@")
    if [[ -z $b ]] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  printf '%.3f' "$b"
}

line=$("$BIN/decodebench" decode "$STREAM")
THREADS=$(awk '{for (i = 1; i < NF; i++) if ($i == "threads") print $(i + 1)}' <<<"$line")
echo "stream: $FRAMES frames $SIZE, $(stat -c %s "$STREAM") bytes; cores: $(nproc)"
echo "decodebench (one run): $line"

ours=$(best "$BIN/decodebench" decode "$STREAM")
ff_n=$(best ffmpeg -nostdin -threads "$THREADS" -i "$STREAM" -f null -)
ff_1=$(best ffmpeg -nostdin -threads 1 -i "$STREAM" -f null -)
ff_slice=$(best ffmpeg -nostdin -threads "$THREADS" -thread_type slice -i "$STREAM" -f null -)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "decoder alone:                 ${ours} s"
if ((have_qzplay)); then
  REC=$WORK/rec.264
  # FormatId 19 holds the same encoder output as same.h264 (same options).
  "$BIN/samplegen" --format 19 --frames "$FRAMES" --size "$SIZE" --no-filler "$REC" >/dev/null
  # shellcheck disable=SC2086
  qz=$(best env TRELVIX_LIBRARY_PATH="$BIN" "$BIN/qzplay" $QZPLAY_ARGS "$REC")
  echo "qzplay, do-nothing callback:   ${qz} s"
  AVI=$WORK/rec.avi
  "$BIN/samplegen" --format 36 --avi-codec h264 --frames "$FRAMES" --size "$SIZE" "$AVI" >/dev/null
  # shellcheck disable=SC2086
  qz_avi=$(best env TRELVIX_LIBRARY_PATH="$BIN" "$BIN/qzplay" $QZPLAY_ARGS "$AVI")
  ff_avi=$(best ffmpeg -nostdin -threads "$THREADS" -i "$AVI" -f null -)
  echo "FormatId 36 AVI, qzplay:       ${qz_avi} s"
  echo "FormatId 36 AVI, ffmpeg -threads $THREADS: ${ff_avi} s"
fi
echo "ffmpeg -threads $THREADS:             ${ff_n} s"
echo "ffmpeg -threads $THREADS (slice):     ${ff_slice} s"
echo "ffmpeg -threads 1:             ${ff_1} s"
echo "ratio decoder / ffmpeg -threads $THREADS:         $(ratio "$ours" "$ff_n")"
echo "ratio decoder / ffmpeg -threads 1:         $(ratio "$ours" "$ff_1")"
if ((have_qzplay)); then
  echo "ratio qzplay / ffmpeg -threads $THREADS:          $(ratio "$qz" "$ff_n")"
  echo "ratio AVI qzplay / ffmpeg -threads $THREADS:      $(ratio "$qz_avi" "$ff_avi") (goal <= 1.0)"
fi
