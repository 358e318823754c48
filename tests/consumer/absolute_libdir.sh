#!/usr/bin/env bash
# The library installed with an absolute libdir (as some distributions
# configure it, outside the prefix), and programs built against that tree
# (build_consumers.sh). The relative case is the install test's.
#
#   tests/consumer/absolute_libdir.sh [BUILD_DIR]      (default build-absolute)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-absolute}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# (A libdir outside the prefix ties the CMake package to the prefix given
# when configuring: it is given then, not at install time.)
cmake -S . -B "$build" -DSRTRETIME_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$stage/prefix" \
  -DCMAKE_INSTALL_LIBDIR="$stage/libraries" >/dev/null
cmake --build "$build" -j2 >/dev/null
cmake --install "$build" >/dev/null
grep -qx "libdir=$stage/libraries" "$stage/libraries/pkgconfig/srtretime.pc"
bash tests/consumer/build_consumers.sh "$stage/libraries/pkgconfig" "$PWD"
