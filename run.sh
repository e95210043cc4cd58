#!/usr/bin/env bash
# Set up what is missing, build, and start Zaro on its default database.
#   ./run.sh                         start Zaro (or bring up the one running)
#   ./run.sh FILE|FOLDER|URL...      hand files to import, or x-zaro / x-zaro-item links
#   ./run.sh --hidden                start without opening a window
#   ./run.sh --install-desktop-entry register Zaro with the desktop for this user
#   ./run.sh --help                  this text and the program's own options
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
  [ -x build/bin/Zaro ] && { echo; build/bin/Zaro --help; }
  exit 0
fi

./scripts/setup.sh

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# ZARO_JOBS: how many compiles and tests run at once (all cores by default).
jobs=${ZARO_JOBS:-$(nproc)}
build=${ZARO_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${ZARO_BUILD_TYPE:-RelWithDebInfo} ${ZARO_CMAKE_ARGS:-}
fi
cmake --build "$build" --parallel "$jobs" --target ZaroProgram

# Files and folders are handed over as absolute paths.
args=()
for arg in "$@"; do
  if [ -e "$arg" ]; then
    args+=("$(realpath "$arg")")
  else
    args+=("$arg")
  fi
done
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$build/bin/Zaro" "${args[@]}"
