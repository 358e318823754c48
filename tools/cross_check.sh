#!/usr/bin/env bash
# Builds the tool and its whole test suite for 32-bit x86, aarch64, s390x
# (big-endian) and 64-bit Windows, runs each suite under qemu-user or
# wine, then compares every target's outputs and statuses with this
# machine's on a generated corpus.
#
#   tools/cross_check.sh [NATIVE_BUILD]      (default: build-compare)
#
# Installs Debian's cross compilers, qemu-user-static and wine if they
# are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build-compare}
targets=(i686-linux-gnu aarch64-linux-gnu s390x-linux-gnu x86_64-w64-mingw32)

bash tools/ensure-packages.sh g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static \
  g++-mingw-w64-x86-64-posix wine wine64 googletest python3

wine_launcher=$PWD/cmake/toolchains/wine-launcher.sh
"$wine_launcher" --start
trap '"$wine_launcher" --stop' EXIT

cmake -S . -B "$native" -DSRTRETIME_BENCHMARKS=ON >/dev/null
cmake --build "$native" -j2 --target srtretime generate_srt >/dev/null

for target in "${targets[@]}"; do
  echo "== $target: build and test suite"
  log="build-$target.log"
  # The build's output only on failure: static glibc links warn at length.
  if ! { cmake -S . -B "build-$target" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target.cmake" &&
         cmake --build "build-$target" -j2; } >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  # The summary of a passing suite; all of a failing one.
  ctest_log="build-$target-ctest.log"
  if ctest --test-dir "build-$target" --output-on-failure >"$ctest_log" 2>&1; then
    tail -n 3 "$ctest_log"
  else
    cat "$ctest_log"
    exit 1
  fi
done

echo "== every target against this machine's build"
corpus=$(mktemp -d)
trap '"$wine_launcher" --stop; rm -rf "$corpus"' EXIT
bash tools/compare_platforms.sh "$native" "$corpus" \
  "i686=qemu-i386-static:$PWD/build-i686-linux-gnu/srtretime" \
  "aarch64=qemu-aarch64-static:$PWD/build-aarch64-linux-gnu/srtretime" \
  "s390x=qemu-s390x-static:$PWD/build-s390x-linux-gnu/srtretime" \
  "windows=$wine_launcher:$PWD/build-x86_64-w64-mingw32/srtretime.exe"
