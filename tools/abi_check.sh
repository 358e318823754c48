#!/usr/bin/env bash
# Builds the shared library with debug information and compares its ABI
# with the baseline kept in lib/srtretime.abi (abidiff, from libabigail):
# an incompatible change (a call or a member removed, a structure laid out
# anew) fails; a compatible one (a call added) is shown, to be taken into
# the baseline with the release that makes it.
#
#   tools/abi_check.sh             compare with the baseline
#   tools/abi_check.sh --update    write the baseline from this tree
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/ensure-packages.sh abigail-tools cmake g++
build=build-abi
# Paths relative to the tree, so that the dump is the same wherever it is built.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSRTRETIME_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD/=" >/dev/null
cmake --build "$build" -j2 --target srtretime_shared >/dev/null
dump() {
  abidw --headers-dir include --drop-private-types --no-corpus-path --no-show-locs --no-comp-dir-path \
    --out-file "$1" "$build/libsrtretime.so.1"
}
if [ "${1:-}" = --update ]; then
  dump lib/srtretime.abi
  echo "baseline written: lib/srtretime.abi"
  exit 0
fi
dump "$build/current.abi"
set +e
abidiff lib/srtretime.abi "$build/current.abi" >"$build/abidiff.txt"
status=$?
set -e
# abidiff's status is a bit set: 4 an ABI change, 8 an incompatible one,
# 1 and 2 its own errors.
if [ $((status & 11)) -ne 0 ]; then
  cat "$build/abidiff.txt"
  echo "abidiff: status $status: the ABI of libsrtretime.so.1 changed incompatibly (or abidiff failed)"
  exit 1
fi
if [ $((status & 4)) -ne 0 ]; then
  cat "$build/abidiff.txt"
  echo "abidiff: compatible additions; take them into lib/srtretime.abi with the release (--update)"
fi
echo "abidiff: the ABI of libsrtretime.so.1 is compatible with lib/srtretime.abi"
