#!/usr/bin/env bash
# Frame-intake speed: 1500 pictures of 704x576 fed into OnDecodedFrame (no
# pause after each picture), scaled where needed, compressed with the first
# compressor that opens (MP42) and written to an AVI file, against
#   ffmpeg -f rawvideo -pix_fmt yuv420p -s 704x576 -r 25 -i SAME.yuv -c:v msmpeg4v2 OUT.avi
# on the same raw pictures in the same run. Both read the same .yuv file.
#
#   bench/intake_bench.sh        # Release build in $BUILD, best of $ROUNDS
#
# Prints both wall times, the ratio ours / ffmpeg (above 1: we are slower),
# both file sizes and the luma PSNR of each file against the raw pictures.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-/tmp/build-intake-bench-${USER:-$(id -un)}}
FRAMES=${FRAMES:-1500}
SIZE=${SIZE:-704x576}
RATE=${RATE:-25}
ROUNDS=${ROUNDS:-3}

cmake -S "$ROOT/bench/intake" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVIX_SANITIZE= >/dev/null
ninja -C "$BUILD" intakebench >/dev/null
BENCH=$(find "$BUILD" -name intakebench -type f -perm -u+x | head -n 1)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
YUV=$WORK/same.yuv
"$BENCH" generate "$FRAMES" "$SIZE" "$YUV"
cat "$YUV" >/dev/null  # warm the page cache for both

ours_best=""
for _ in $(seq "$ROUNDS"); do
  read -r secs pictures bytes handler < <("$BENCH" convert "$SIZE" "$RATE" "$YUV" "$WORK/ours.avi")
  if [[ -z "$ours_best" ]] || awk -v a="$secs" -v b="$ours_best" 'BEGIN { exit !(a < b) }'; then ours_best=$secs; fi
done
ours_size=$(stat -c %s "$WORK/ours.avi")

ffmpeg_best=""
for _ in $(seq "$ROUNDS"); do
  start=$(date +%s.%N)
  ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$SIZE" -r "$RATE" -i "$YUV" -c:v msmpeg4v2 \
    "$WORK/ffmpeg.avi"
  end=$(date +%s.%N)
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  if [[ -z "$ffmpeg_best" ]] || awk -v a="$secs" -v b="$ffmpeg_best" 'BEGIN { exit !(a < b) }'; then ffmpeg_best=$secs; fi
done
ffmpeg_size=$(stat -c %s "$WORK/ffmpeg.avi")

echo "pictures: $pictures of $SIZE at $RATE fps, compressor $handler"
printf "intake   %8.3f s  %10d bytes\n" "$ours_best" "$ours_size"
printf "ffmpeg   %8.3f s  %10d bytes\n" "$ffmpeg_best" "$ffmpeg_size"
awk -v a="$ours_best" -v b="$ffmpeg_best" -v c="$ours_size" -v d="$ffmpeg_size" \
  'BEGIN { printf "ratio    %8.2f (time)  %8.2f (size)\n", a / b, c / d }'
psnr() {  # average luma PSNR of an AVI file against the raw pictures
  ffmpeg -nostdin -i "$1" -f rawvideo -pix_fmt yuv420p -s "$SIZE" -r "$RATE" -i "$YUV" -lavfi psnr -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p' | tail -n 1
}
echo "psnr y   intake $(psnr "$WORK/ours.avi") dB, ffmpeg $(psnr "$WORK/ffmpeg.avi") dB"
