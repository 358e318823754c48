#!/usr/bin/env bash
# Builds the page and tests it in headless Chromium against the native
# tool's output, through CTest (web/test_page.py).
#
#   web/check_page.sh [NATIVE_BUILD] [--time FILE] [--screenshot PNG]
#
# NATIVE_BUILD defaults to build-page-native. --time and --screenshot run
# web/time_page.py after the tests instead. Installs what it needs from
# Debian's packages when missing: clang 14 with lld, wasi-libc and libc++
# for wasm32; chromium, its driver and selenium for Debian's python3.
set -euo pipefail
cd "$(dirname "$0")/.."
native=build-page-native
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  native=$1
  shift
fi

bash tools/ensure-packages.sh clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 \
  libclang-rt-14-dev-wasm32 chromium chromium-driver python3-selenium

cmake -S . -B "$native" -DSRTRETIME_TESTS=OFF >/dev/null
cmake --build "$native" -j2 --target srtretime >/dev/null
cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasm32-wasi.cmake \
  -DSRTRETIME_NATIVE_TOOL="$PWD/$native/srtretime" >/dev/null
cmake --build build-web >/dev/null
if [ $# -gt 0 ]; then
  # Selenium is Debian's, for Debian's python3 (another python3 may come first on PATH).
  /usr/bin/python3 web/time_page.py build-web/page "$native/srtretime" "$@"
else
  ctest --test-dir build-web --output-on-failure
fi
