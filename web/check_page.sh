#!/usr/bin/env bash
# Builds the page and tests it in headless Chromium against the native
# tool's output.
#
#   web/check_page.sh [NATIVE_BUILD] [--time FILE]      (default: build)
#
# Installs what it needs from Debian's packages when missing: clang 14
# with lld, wasi-libc and libc++ for wasm32; chromium, its driver and
# selenium for Debian's python3.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
shift || true

need=()
command -v clang++-14 >/dev/null || need+=(clang-14)
command -v wasm-ld-14 >/dev/null || need+=(lld-14)
[ -d /usr/include/wasm32-wasi ] || need+=(wasi-libc)
[ -d /usr/lib/llvm-14/include/wasm32-wasi/c++/v1 ] && [ -e /usr/lib/wasm32-wasi/libc++abi.a ] || need+=(libc++-14-dev-wasm32 libc++abi-14-dev-wasm32)
ls /usr/lib/llvm-14/lib/clang/14*/lib/wasi/libclang_rt.builtins-wasm32.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev-wasm32)
command -v chromium >/dev/null || need+=(chromium)
command -v chromedriver >/dev/null || need+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasm32-wasi.cmake >/dev/null
cmake --build build-web >/dev/null
cmake -S . -B "$native" >/dev/null
cmake --build "$native" -j2 --target srtretime >/dev/null
# Selenium is Debian's, for Debian's python3 (another python3 may come first on PATH).
/usr/bin/python3 web/test_page.py build-web/page "$native/srtretime" "$@"
