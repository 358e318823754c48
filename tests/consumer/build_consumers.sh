#!/usr/bin/env bash
# Builds programs of the library's against an installed tree and runs them:
# the C99 consumer through pkg-config, linked to the shared and to the
# static library; the same through find_package; and the README's first C
# example, which retimes the sample as the tool does.
#
#   tests/consumer/build_consumers.sh PC_DIR SOURCE_DIR [SYSROOT]
#
# PC_DIR is the folder of the installed srtretime.pc; SYSROOT is where a
# DESTDIR install put the tree (its .pc names paths without it, and
# pkg-config puts it before them).
set -euo pipefail
pc_dir=$1
source=$2
sysroot=${3:-}
here=$source/tests/consumer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc=${CC:-cc}

export PKG_CONFIG_LIBDIR=$pc_dir
export PKG_CONFIG_SYSROOT_DIR=$sysroot
libdir=$(pkg-config --variable=libdir srtretime)
includedir=$(pkg-config --variable=includedir srtretime)
test -f "$includedir/srtretime.h"
strict=(-std=c99 -pedantic -Wall -Wextra -Werror)

# Shared: the program needs libsrtretime.so.1 and finds it there.
"$cc" "${strict[@]}" "$here/consumer.c" $(pkg-config --cflags --libs srtretime) -o "$work/shared"
readelf -d "$work/shared" | grep -q 'NEEDED.*libsrtretime\.so\.1'
LD_LIBRARY_PATH=$libdir "$work/shared"

# Static: the archive, and what Libs.private says it needs besides.
private=$(pkg-config --static --libs-only-l srtretime | sed 's/-lsrtretime//')
"$cc" "${strict[@]}" "$here/consumer.c" $(pkg-config --cflags srtretime) -L"$libdir" \
  -Wl,-Bstatic -lsrtretime -Wl,-Bdynamic $private -o "$work/static"
if readelf -d "$work/static" | grep -q libsrtretime; then
  echo "the static consumer needs the shared library"
  exit 1
fi
"$work/static"

# find_package(srtretime): the shared and the static target.
cmake -S "$here" -B "$work/package" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$(pkg-config --variable=prefix srtretime)" \
  -Dsrtretime_DIR="$libdir/cmake/srtretime" >/dev/null
cmake --build "$work/package" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/package/consumer_shared"
"$work/package/consumer_static"

# The README's first C example, on the sample: the tool's options form.
awk '/^```c$/ { inside = 1; next } /^```$/ && inside { exit } inside' "$source/README.md" >"$work/example.c"
test -s "$work/example.c"
"$cc" "${strict[@]}" "$work/example.c" $(pkg-config --cflags --libs srtretime) -o "$work/example"
LD_LIBRARY_PATH=$libdir "$work/example" <"$source/examples/sample.srt" >"$work/example.srt"
cmp "$work/example.srt" "$source/tests/data/sample-23.976-to-25.srt"
echo "consumers built and run against $libdir"
