#!/bin/sh
# Builds the libFuzzer targets (clang, ASan+UBSan) in build/fuzz, writes their
# seed corpora and runs each target for a bounded time. A crash, leak or
# timeout fails the script and leaves its input in build/fuzz/crashes/<target>/.
#
#   scripts/fuzz.sh          # 50 seconds per target, two targets at a time on two cores
#   scripts/fuzz.sh 3600     # an hour per target
#
# Inputs that found new code stay in build/fuzz/corpus/<target>/ and seed the
# next run. To replay one input: build/fuzz/bin/fuzz_<target> FILE
set -e
cd "$(dirname "$0")/.."
seconds=${1:-50}
case $seconds in '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [seconds-per-target]" >&2; exit 2 ;; esac

scripts/install-deps.sh
out=$PWD/build/fuzz
cmake -S fuzz -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$out"

# The targets write their files in a scratch folder of this run, removed at
# its end (on tmpfs when there is one, so the settings writer's fsync costs
# nothing), and read settings from a home of their own, never the user's.
scratch_base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
TMPDIR=$(mktemp -d "$scratch_base/trelvix-fuzz-XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
export HOME="$out/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"
# Leaks are checked after every input; the extra check at exit is left out,
# because LeakSanitizer has been seen to crash in it after a clean run.
export ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

seeds=$out/seeds
rm -rf "$seeds"
mkdir -p "$seeds/recordings" "$seeds/settings" "$seeds/batch" "$seeds/avi_writer" "$seeds/hs"

# Recordings: one per layout samplegen writes, some of them damaged, and the
# standard containers from ffmpeg. Small pictures keep them under max_len,
# which is above FormatId 18's 64 KiB file header.
rec=$seeds/recordings
samplegen_seed() {
  name=$1
  shift
  "$out/bin/samplegen" "$@" --frames 6 --size 64x48 "$rec/$name" 2>"$out/samplegen.log" ||
    { cat "$out/samplegen.log" >&2; exit 1; }
}
# FormatId 27's file header (336 KiB) is above max_len.
for id in 1 2 3 4 5 6 7 8 9 11 13 14 15 16 17 18 19 21 24 26 32 45 53; do
  samplegen_seed format$id.bin --format $id --gop 3
done
samplegen_seed format17-aligned.bin --format 17 --aligned --gop 3
samplegen_seed format7-garbage.bin --format 7 --damage garbage
samplegen_seed format16-garbage.bin --format 16 --damage garbage
samplegen_seed format1-delta.bin --format 1 --damage first-delta:2
samplegen_seed format19-cut.bin --format 19 --damage truncate:50
samplegen_seed format15-long.bin --format 15 --long --headerless
for id in 10 12 22 29 30 40 41 44 55 56; do
  samplegen_seed format$id.bin --format $id --gop 3
done
samplegen_seed format22-x11.bin --format 22 --recorder-name 2 --chunk-filler 4
samplegen_seed format55-delta.bin --format 55 --damage first-delta:2
samplegen_seed format10-264d.bin --format 10 --264d --gop 3
samplegen_seed format2-inverted.bin --format 2 --header-layout 128
samplegen_seed format2-dated-program.bin --format 2 --header-layout 32 --program-file
samplegen_seed format21-h264.bin --format 21 --h264
samplegen_seed format53-long.bin --format 53 --header-layout 16
# HS recordings for the packet index.
for layout in OH TH; do
  "$out/bin/samplegen" --hs $layout --sound --hs-headers --gop 3 --frames 6 --size 64x48 "$seeds/hs/$layout.hs" \
    2>"$out/samplegen.log" || { cat "$out/samplegen.log" >&2; exit 1; }
done
ffmpeg_seed() {
  name=$1
  shift
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10 "$@" -frames:v 6 -g 3 "$rec/$name" ||
    echo "fuzz.sh: ffmpeg could not write the seed $name" >&2
}
ffmpeg_seed mpeg4.avi -c:v mpeg4
ffmpeg_seed h264.ts -c:v libx264 -pix_fmt yuv420p
ffmpeg_seed mpeg4.mpg -c:v mpeg4 -f vob
ffmpeg_seed h264.mpg -c:v libx264 -pix_fmt yuv420p -f vob
ffmpeg_seed msmpeg4.asf -c:v msmpeg4v3
ffmpeg_seed raw.264 -c:v libx264 -pix_fmt yuv420p -f h264
ffmpeg_seed mjpeg.avi -c:v mjpeg -pix_fmt yuvj420p
ffmpeg_seed sound.avi -f lavfi -i sine=duration=0.6:sample_rate=8000 -c:v mpeg4 -c:a pcm_s16le

# Side sound recordings, behind the byte that picks the side reader's kind
# (0 DH, 1 HE, 2 JP, 3 TE, 4 TK, 5 TM).
mkdir -p "$seeds/side_audio"
for seed in 0:dh 0:dh-raw 1:he1 1:he2 2:jp 3:te 4:tk 4:tk-mulaw 5:tm; do
  layout=${seed#*:}
  "$out/bin/sidesound" "$layout" "$seeds/side_audio/$layout.raw" 10
  { printf "\\$(printf '%03o' "${seed%%:*}")"; cat "$seeds/side_audio/$layout.raw"; } >"$seeds/side_audio/$layout.bin"
  rm "$seeds/side_audio/$layout.raw"
done

# The recorders' magic words as the probes and layout tests spell them.
grep -ohE '"[A-Za-z0-9 _.#$-]{3,8}"' player/readers/*.cpp converter/backends/*.cpp | sort -u >"$seeds/recordings.dict"

cat >"$seeds/settings/Converter.ini" <<'EOF'
[Setting]
Default Folder=/tmp
Same as Source Folder=0
Convert Audio=1
Convert Speed=1
User-defined Filters=MP4;264;DAV
Filters Description=Recordings
On Destination Exist=0
Delete Source=0
Audio Amplify=1
Amplify Factor=60
Output Resolution=2
Output Video Width=355
Output Video Height=-13
Modify Destination File Time=1
Frame Pause=2000
EOF
printf '; other sections stay\r\n[Other]\r\nkey = "quoted value"\r\n\r\n[setting]\r\nframe pause=+12abc\r\n' \
  >"$seeds/settings/crlf.ini"
cat >"$seeds/batch/batch.ini" <<'EOF'
[Batch Convert Setting]
Source Path=/tmp/*.264
Destination Path=/tmp/
Convert Speed=Middle
Convert Audio=No
On DestFile Exist=Rename
Delete Source File=No
Show Main Window=Yes
Show Tray Icon=No
Exit On Complete=Yes
EOF
printf '[batch convert setting]\nSource Path=\\tmp\\rec.*\nDestination Path=/tmp\nExit On Complete=No\n' \
  >"$seeds/batch/backslash.ini"

# Runs one target; its summary line goes to logs/<target>.summary.
fuzz_target() {
  target=$1 maxlen=$2 seed=$3
  corpus=$out/corpus/$target
  crashes=$out/crashes/$target
  log=$out/logs/$target.log
  mkdir -p "$corpus" "$crashes"
  dict=""
  [ -f "$seeds/$seed.dict" ] && dict="-dict=$seeds/$seed.dict"
  status=0
  "$out/bin/fuzz_$target" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" $dict "$corpus" "$seeds/$seed" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    found="nothing found"
  else
    found="FOUND $(grep -m 1 -E '^==[0-9]+==ERROR|^fuzz:|ERROR: libFuzzer' "$log" || echo "exit status $status")"
    found="$found; input in $crashes/, log $log"
  fi
  printf '%-12s %10s executions  %s\n' "$target" "${runs:-?}" "$found" >"$out/logs/$target.summary"
}

# The targets are single-threaded: as many run at once as there are cores.
mkdir -p "$out/logs"
rm -f "$out"/logs/*.summary
slots=$(nproc)
running=0
targets=""
while read -r target maxlen seed; do
  echo "== fuzz_$target: $seconds s"
  fuzz_target "$target" "$maxlen" "$seed" &
  targets="$targets $target"
  running=$((running + 1))
  if [ "$running" -ge "$slots" ]; then
    wait
    running=0
  fi
done <<TARGETS
probe 81920 recordings
reader 81920 recordings
recognition 81920 recordings
settings 4096 settings
batch 4096 batch
avi_writer 8192 avi_writer
side_audio 81920 side_audio
hs_index 16384 hs
TARGETS
wait
echo "== Fuzzing summary ($seconds s per target)"
failed=0
for target in $targets; do
  line=$(cat "$out/logs/$target.summary")
  echo "$line"
  case $line in
    *FOUND*)
      failed=1
      sed -n '/==ERROR\|^fuzz:\|ERROR: libFuzzer/,/^SUMMARY/p' "$out/logs/$target.log" | head -n 40
      ;;
  esac
done
exit $failed
