#!/bin/bash
# Indexing speed of the readers on 1 GiB recordings (704x576, 25 fps; 250
# encoded frames repeated), against reading the same file with cat in the same
# run: FormatId 1 (MPEG-4 Part 2 behind fixed headers), FormatId 24 (an H.264
# transport stream) and FormatId 48 (H.264 in an MPEG program stream, one
# pack per frame, audio-only packs between some frames). Each file is read once first so the page cache is warm for
# both; each is timed as the best of three runs, and the file is removed
# before the next is written.
#
# usage: bench/index_bench.sh [BUILD_DIR] (default build/release; a Release or
# RelWithDebInfo tree with the samplegen and qzdump programs)
# BENCH_DIR picks the folder for the 1 GiB files (default: a new temporary
# folder, removed at the end). FORMATS picks the FormatIds (default "1 24 48").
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
target=$((1 << 30))
unique=250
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

bench_format() {
  local format=$1 file=$work/index_bench_format$1.bin round frames size cat_seconds index_seconds summary
  local options=(--size 704x576 --gop 25)
  # FormatId 1 without skipped records; FormatId 48 keeps its audio-only packs.
  if [ "$format" = 1 ]; then options+=(--no-filler); fi
  # Frames needed for 1 GiB, from the size of one round of the encoded frames.
  "$samplegen" --format "$format" "${options[@]}" --frames $unique "$work/probe.bin" >/dev/null 2>&1
  round=$(stat -c %s "$work/probe.bin")
  rm -f "$work/probe.bin"
  frames=$(( (target / round + 1) * unique ))
  "$samplegen" --format "$format" "${options[@]}" --frames $frames --unique-frames $unique "$file" >/dev/null 2>&1
  size=$(stat -c %s "$file")

  cat "$file" >/dev/null  # warm the page cache
  cat_seconds=$(best_of_three cat "$file")
  index_seconds=$(best_of_three "$qzdump" --index-only "$format" "$file")
  summary=$("$qzdump" --index-only "$format" "$file")
  rm -f "$file"

  printf 'FormatId %s\n' "$format"
  printf 'file        %s bytes, %s frames written\n' "$size" "$frames"
  printf 'qzdump      %s\n' "$summary"
  printf 'cat         %.3f s\n' "$cat_seconds"
  printf 'index       %.3f s (whole qzdump run)\n' "$index_seconds"
  printf 'ratio       %.2f (index / cat; goal <= 1.5)\n' "$(awk -v i="$index_seconds" -v c="$cat_seconds" 'BEGIN { print i / c }')"
}

for format in ${FORMATS:-1 24 48}; do
  bench_format "$format"
done
