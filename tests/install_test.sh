#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR [instrumented]
# An instrumented build (sanitizers) packages a binary that needs the
# sanitizer runtime and lacks the hardening: its package is only listed.
set -euo pipefail
build=$1
source=$2
kind=${3:-release}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
test -x "$stage/usr/bin/srtretime"
test -f "$stage/usr/share/man/man1/srtretime.1.gz"

# The installed tool on the bundled sample.
"$stage/usr/bin/srtretime" "$source/examples/sample.srt" 23.976 25 "$stage/out.srt"
cmp "$stage/out.srt" "$source/tests/data/sample-23.976-to-25.srt"

# The installed manual page renders without a single warning.
warnings=$(gzip -dc "$stage/usr/share/man/man1/srtretime.1.gz" | groff -man -ww -z 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warnings: $warnings"
  exit 1
fi
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$stage/usr/share/man/man1/srtretime.1.gz" 2>&1 >/dev/null | (! grep .)
fi

# The package holds the executable and the manual page.
if command -v dpkg-deb >/dev/null; then
  (cd "$stage" && cpack --config "$build/CPackConfig.cmake" -B "$stage/package" >/dev/null)
  deb=$(ls "$stage"/package/*.deb)
  contents=$(dpkg-deb -c "$deb")
  grep -q '\./usr/bin/srtretime$' <<<"$contents"
  grep -q '\./usr/share/man/man1/srtretime\.1\.gz$' <<<"$contents"
  grep -q '\./usr/share/doc/srtretime/copyright$' <<<"$contents"
  grep -q '\./usr/share/doc/srtretime/changelog\.gz$' <<<"$contents"
  # Depends carries the version the binary's symbols need, not a bare name.
  [ "$kind" = instrumented ] || dpkg-deb -f "$deb" Depends | grep -Eq '^libc6 \(>= [0-9.]+\)'
  # The package passes Debian's own checks: no error and no warning.
  if [ "$kind" = instrumented ]; then
    :
  elif command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root privileges' || true
    lintian --fail-on error,warning "$deb" >/dev/null 2>&1
  else
    echo "lintian not installed: the package's own checks are skipped"
  fi
fi
echo "install test passed"
