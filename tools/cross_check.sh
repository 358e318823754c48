#!/usr/bin/env bash
# Builds the tool and its whole test suite for 32-bit x86, aarch64, s390x
# (big-endian) and 64-bit Windows, runs each suite under qemu-user or
# wine, then compares every target's outputs and statuses with this
# machine's on a generated corpus.
#
#   tools/cross_check.sh [NATIVE_BUILD]      (default: build)
#
# Installs Debian's cross compilers, qemu-user-static and wine if they
# are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
targets=(i686-linux-gnu aarch64-linux-gnu s390x-linux-gnu x86_64-w64-mingw32)

need=()
command -v i686-linux-gnu-g++ >/dev/null || need+=(g++-i686-linux-gnu)
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v s390x-linux-gnu-g++ >/dev/null || need+=(g++-s390x-linux-gnu)
command -v qemu-s390x-static >/dev/null || need+=(qemu-user-static)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine wine64)
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] || need+=(googletest)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

# Wine: no messages of its own, and one server kept for all the runs
# instead of one started for each program. A new prefix goes on setting
# itself up after wineboot returns; waiting for its server to end first
# keeps that from racing the first programs. (A server kept from an
# earlier run never ends by itself, hence the bound on the wait.)
export WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true
timeout 60 wineserver -w 2>/dev/null || true
wineserver -p 2>/dev/null || true # (one may be running already)
trap 'wineserver -k 2>/dev/null || true' EXIT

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
  ctest --test-dir "build-$target" --output-on-failure | tail -n 3
done

echo "== every target against this machine's build"
wine_launcher=$PWD/cmake/toolchains/wine-launcher.sh
corpus=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$corpus"' EXIT
bash tools/compare_platforms.sh "$native" "$corpus" \
  "i686=qemu-i386-static:$PWD/build-i686-linux-gnu/srtretime" \
  "aarch64=qemu-aarch64-static:$PWD/build-aarch64-linux-gnu/srtretime" \
  "s390x=qemu-s390x-static:$PWD/build-s390x-linux-gnu/srtretime" \
  "windows=$wine_launcher:$PWD/build-x86_64-w64-mingw32/srtretime.exe"
