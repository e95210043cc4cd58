#!/usr/bin/env bash
# Set up what is missing, build, and run every test through CTest.
# Extra arguments go to ctest, e.g. ./test.sh -R KeyedData
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

./scripts/setup.sh

# Let a fresh clone reuse the compiler cache of another checkout.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

build=${ZARO_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${ZARO_BUILD_TYPE:-RelWithDebInfo} ${ZARO_CMAKE_ARGS:-}
fi
cmake --build "$build" --parallel "$(nproc)"

# The tests set up their own scratch HOME and XDG folders; these keep
# anything they start headless.
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# Only read by sanitizer builds (ZARO_CMAKE_ARGS=-DZARO_SANITIZE=ON).
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build"
exec ctest --output-on-failure --no-tests=error --parallel "$(nproc)" "$@"
