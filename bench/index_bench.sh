#!/bin/bash
# Indexing speed of a reader on a 1 GiB recording (704x576, 25 fps; 250
# encoded frames repeated), against reading the same file with cat in the same
# run. BENCH_FORMAT picks the FormatId (default 1, MPEG-4 Part 2; 24 is an
# H.264 transport stream). The file is read once first so the page
# cache is warm for both; each is timed as the best of three runs.
#
# usage: bench/index_bench.sh [BUILD_DIR] (default build/release; a Release or
# RelWithDebInfo tree with the samplegen and qzdump programs)
# BENCH_DIR picks the folder for the 1 GiB file (default: a new temporary
# folder, removed at the end).
set -euo pipefail

build=${1:-build/release}
samplegen=$build/bin/samplegen
qzdump=$build/bin/qzdump
for tool in "$samplegen" "$qzdump"; do
  if [ ! -x "$tool" ]; then
    echo "index_bench: $tool not found; build the samplegen and qzdump targets first" >&2
    exit 2
  fi
done

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
format=${BENCH_FORMAT:-1}
file=$work/index_bench_format$format.bin
target=$((1 << 30))
unique=250

# Frames needed for 1 GiB, from the size of one round of the encoded frames.
"$samplegen" --format "$format" --size 704x576 --frames $unique --gop 25 --no-filler "$work/probe.bin" 2>/dev/null
round=$(stat -c %s "$work/probe.bin")
rm -f "$work/probe.bin"
frames=$(( (target / round + 1) * unique ))
"$samplegen" --format "$format" --size 704x576 --frames $frames --unique-frames $unique --gop 25 --no-filler "$file" 2>/dev/null
size=$(stat -c %s "$file")

now() { date +%s.%N; }
best_of_three() {
  local best="" start end t
  for _ in 1 2 3; do
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

cat "$file" >/dev/null  # warm the page cache
cat_seconds=$(best_of_three cat "$file")
index_seconds=$(best_of_three "$qzdump" --index-only "$format" "$file")
summary=$("$qzdump" --index-only "$format" "$file")

printf 'file        %s bytes, %s frames written\n' "$size" "$frames"
printf 'qzdump      %s\n' "$summary"
printf 'cat         %.3f s\n' "$cat_seconds"
printf 'index       %.3f s (whole qzdump run)\n' "$index_seconds"
printf 'ratio       %.2f (index / cat; goal <= 1.5)\n' "$(awk -v i="$index_seconds" -v c="$cat_seconds" 'BEGIN { print i / c }')"
