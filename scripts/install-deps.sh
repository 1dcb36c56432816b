#!/bin/sh
# Debian packages the project builds, tests and fuzzes (clang, libFuzzer)
# with. Idempotent.
set -e
PACKAGES="build-essential ccache cmake ninja-build pkg-config libgtest-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libxvidcore-dev ffmpeg nettle-dev
  qt6-base-dev xvfb clang-14 libclang-rt-14-dev parallel time"
# Oracles of the sound decoders' tests: G.729, G.726 and IMA ADPCM written apart from ours.
PACKAGES="$PACKAGES libbcg729-dev libspandsp-dev"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
