#!/usr/bin/env bash
# Set up what is missing, build, and run every test through CTest.
# Extra arguments go to ctest, e.g. ./test.sh -R KeyedData
# As root, the tests labelled "permissions" run a second time as an
# unprivileged user, since file modes do not bind root.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

./scripts/setup.sh

# Let a fresh clone reuse the compiler cache of another checkout.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# ZARO_JOBS: how many compiles and tests run at once (all cores by default).
jobs=${ZARO_JOBS:-$(nproc)}
build=${ZARO_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${ZARO_BUILD_TYPE:-RelWithDebInfo} ${ZARO_CMAKE_ARGS:-}
fi
cmake --build "$build" --parallel "$jobs"
build=$(cd "$build" && pwd)

# The tests set up their own scratch HOME and XDG folders; these keep
# anything they start headless.
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# Only read by sanitizer builds (ZARO_CMAKE_ARGS=-DZARO_SANITIZE=ON). The web
# engine frees some of its own objects through a base of another size, which
# would end every test that shows a page when its page goes.
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="new_delete_type_mismatch=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# ctest leaves the list of an earlier failed run in place when all pass.
failed="$build/Testing/Temporary/LastTestsFailed.log"
failed_as_user="$build/Testing/Temporary/LastTestsFailedAsNobody.log"
rm -f "$failed" "$failed_as_user"

status=0
(cd "$build" && ctest --output-on-failure --no-tests=error --parallel "$jobs" "$@") || status=$?

[ "$(id -u)" -eq 0 ] || exit $status

# The second run, as nobody. ctest writes its logs below the folder it runs
# in, so it runs in a copy of the build tree's test lists, in a scratch
# folder of that user's; the programs, libraries and fixtures are read where
# they are.
user=nobody
group=$(id -gn "$user")
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups)
for path in "$build" "$top/tests/data"; do
  if ! "${as_user[@]}" test -r "$path" -a -x "$path"; then
    echo "test.sh: $user cannot read $path, so the tests of permissions cannot run as $user;" >&2
    echo "  put the checkout (and the build folder) where every user may read it." >&2
    exit 1
  fi
done
scratch=$(mktemp -d /tmp/zaro-unprivileged-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && find . -name CTestTestfile.cmake) | while read -r list; do
  mkdir -p "$scratch/ctest/$(dirname "$list")"
  cp "$build/$list" "$scratch/ctest/$list"
done
mkdir -p "$scratch/home"
chown -R "$user:$group" "$scratch"

# Without arguments every labelled test must be there; a filter given by
# the caller may leave none of them.
no_tests=error
[ $# -eq 0 ] || no_tests=ignore
echo "test.sh: the tests labelled permissions, again as $user"
unprivileged=0
(cd "$scratch/ctest" && HOME="$scratch/home" TMPDIR=/tmp "${as_user[@]}" \
   ctest --output-on-failure --no-tests=$no_tests --parallel "$jobs" -L permissions "$@") ||
  unprivileged=$?
if [ -f "$scratch/ctest/Testing/Temporary/LastTestsFailed.log" ]; then
  cp "$scratch/ctest/Testing/Temporary/LastTestsFailed.log" "$failed_as_user"
fi
[ $status -ne 0 ] || status=$unprivileged
exit $status
