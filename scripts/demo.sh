#!/bin/sh
# Builds the project (installing its packages first), writes a sample
# recording in a recorder's format, converts it with trelvix and shows what
# ffprobe reads of the AVI file.
#
#   scripts/demo.sh            # needs root or sudo for apt-get the first time
set -e
cd "$(dirname "$0")/.."
scripts/build.sh

bin=build/release/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/trelvix-demo-XXXXXX")
# Settings of the demo's own, so that the user's are neither read nor written.
export XDG_CONFIG_HOME="$work/config"

recording="$work/camera1.264"
echo "== Writing a sample recording: 250 pictures of 704x288, H.264 in recorder layout 19"
"$bin/samplegen" --format 19 --frames 250 --size 704x288 "$recording"

echo "== Converting: trelvix $recording"
"$bin/trelvix" "$recording"

avi="$recording.avi"
echo "== What ffprobe reads of $avi"
ffprobe -v error -count_frames \
  -show_entries format=format_long_name,duration,size,bit_rate \
  -show_entries stream=index,codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames,duration \
  -of default=noprint_wrappers=1 "$avi"
echo "== The AVI file is $avi (704x288 pictures are written at 704x576)."
