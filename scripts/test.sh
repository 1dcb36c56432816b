#!/bin/sh
# Installs the dependencies, builds the sanitizer trees and runs every test:
# all tests under AddressSanitizer + UndefinedBehaviorSanitizer, the tests of
# threaded code (label "threads") again under ThreadSanitizer, then the fuzz
# targets (scripts/fuzz.sh) for a few minutes.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Rebuilds of unchanged sources come from ccache's store, wherever the clone
# lies: paths below the clone are hashed relative to it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELVIX_SANITIZE=address $launcher >/dev/null
cmake --build build/asan
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRELVIX_SANITIZE=thread $launcher >/dev/null
cmake --build build/tsan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads
scripts/fuzz.sh
