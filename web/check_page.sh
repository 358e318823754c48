#!/usr/bin/env bash
# Builds the page and tests it in headless Chromium against the native
# tool's output.
#
#   web/check_page.sh [NATIVE_BUILD] [--time FILE]      (default: build-page-native)
#
# Installs what it needs from Debian's packages when missing: clang 14
# with lld, wasi-libc and libc++ for wasm32; chromium, its driver and
# selenium for Debian's python3.
set -euo pipefail
cd "$(dirname "$0")/.."
native=build-page-native
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  native=$1
  shift
fi

bash tools/ensure-packages.sh clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 \
  libclang-rt-14-dev-wasm32 chromium chromium-driver python3-selenium

cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasm32-wasi.cmake >/dev/null
cmake --build build-web >/dev/null
cmake -S . -B "$native" >/dev/null
cmake --build "$native" -j2 --target srtretime >/dev/null
# Selenium is Debian's, for Debian's python3 (another python3 may come first on PATH).
/usr/bin/python3 web/test_page.py build-web/page "$native/srtretime" "$@"
