#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR [instrumented]
# Installs into a scratch DESTDIR and checks what lands there: the tool on
# the bundled sample, both manual pages, the library with only the API
# exported, its header, pkg-config file and CMake package; then builds and
# runs programs against that tree (tests/consumer/build_consumers.sh). An
# instrumented build (sanitizers) makes a library that needs the
# sanitizer runtime: its consumers are left to the release build.
set -euo pipefail
build=$1
source=$2
kind=${3:-release}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
pc=$(find "$stage" -name srtretime.pc)
libdir=$(dirname "$(dirname "$pc")")
test -x "$stage/usr/bin/srtretime"
test -f "$stage/usr/include/srtretime.h"
test -f "$libdir/libsrtretime.a"
test -L "$libdir/libsrtretime.so"
test "$(readlink "$libdir/libsrtretime.so")" = libsrtretime.so.1
test -f "$libdir/cmake/srtretime/srtretime-config.cmake"
test -f "$libdir/cmake/srtretime/srtretime-config-version.cmake"
so=$(readlink -f "$libdir/libsrtretime.so.1")
readelf -d "$so" | grep -q 'SONAME.*\[libsrtretime\.so\.1\]'

# Only the API's names are exported, each under the version node.
others=$(nm -D --defined-only "$so" | awk '$3 != "SRTRETIME_1" && $3 !~ /^srtretime_.*@@SRTRETIME_1$/')
if [ -n "$others" ]; then
  echo "exported beyond the API: $others"
  exit 1
fi

# The installed tool on the bundled sample.
"$stage/usr/bin/srtretime" "$source/examples/sample.srt" 23.976 25 "$stage/out.srt"
cmp "$stage/out.srt" "$source/tests/data/sample-23.976-to-25.srt"

# The installed manual pages render without a single warning.
for page in man1/srtretime.1.gz man3/srtretime.3.gz; do
  file=$stage/usr/share/man/$page
  warnings=$(gzip -dc "$file" | groff -man -ww -z 2>&1)
  if [ -n "$warnings" ]; then
    echo "groff warnings in $page: $warnings"
    exit 1
  fi
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$file" 2>&1 >/dev/null | (! grep .)
  fi
done

if [ "$kind" = release ]; then
  bash "$source/tests/consumer/build_consumers.sh" "$(dirname "$pc")" "$source" "$stage"
fi
echo "install test passed"
