#!/bin/sh
# Installs the dependencies and builds an optimised tree in build/release.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELVIX_TESTS=OFF >/dev/null
cmake --build build/release
