#!/usr/bin/env bash
# Builds the Debian packages from debian/ (libsrtretime1, libsrtretime-dev
# and srtretime), offline, in a scratch copy of the tree, and checks them:
# lintian --pedantic with no tag beyond those explained in
# debian/lintian-notes, what each package holds, and the installed tool
# and library at work. Leaves the packages in OUT (default build-debian/).
#
#   tools/debian_packages.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-build-debian}" && cd "${1:-build-debian}" && pwd)
bash tools/ensure-packages.sh debhelper dpkg-dev lintian cmake g++ groff-base fakeroot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -S Version)
tree=$work/srtretime-$version
mkdir "$tree"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$tree"
(cd "$tree" && dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || { tail -n 40 "$work/build.log"; exit 1; }
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
changes=$(ls "$out"/*.changes)

# lintian, pedantic: every tag it gives must be one explained in the notes.
tags=$(lintian --pedantic --display-info --tag-display-limit 0 "$changes" 2>&1 |
       grep -v '^running with root privileges' | awk '{print $1, $2, $3}' | sort -u || true)
unexplained=$(while read -r line; do
  [ -z "$line" ] && continue
  tag=$(awk '{print $3}' <<<"$line")
  grep -q "^$tag:" debian/lintian-notes || echo "$line"
done <<<"$tags")
if [ -n "$unexplained" ]; then
  echo "lintian tags not explained in debian/lintian-notes:"
  echo "$unexplained"
  exit 1
fi

# What each package holds, and what it needs. (grep reads all of a
# listing: -q would stop dpkg-deb early, with a broken pipe.)
deb() { ls "$out"/"$1"_*.deb; }
holds() { dpkg-deb -c "$(deb "$1")" | grep -E "$2" >/dev/null; }
holds libsrtretime1 '/libsrtretime\.so\.1 -> libsrtretime\.so\.1\.'
holds libsrtretime-dev '/usr/include/srtretime\.h$'
holds libsrtretime-dev '/libsrtretime\.a$'
holds libsrtretime-dev '/pkgconfig/srtretime\.pc$'
holds libsrtretime-dev '/cmake/srtretime/srtretime-config\.cmake$'
holds libsrtretime-dev '/man3/srtretime\.3\.gz$'
holds srtretime '\./usr/bin/srtretime$'
holds srtretime '/man1/srtretime\.1\.gz$'
dpkg-deb -f "$(deb srtretime)" Depends | grep -E 'libsrtretime1 \(>= ' >/dev/null
dpkg-deb -f "$(deb libsrtretime1)" Depends | grep -E 'libc6 \(>= [0-9.]+\)' >/dev/null

# The packages' files at work, unpacked side by side: the tool on the
# sample, through the packaged library.
root=$work/root
for package in libsrtretime1 srtretime; do
  dpkg-deb -x "$(deb "$package")" "$root"
done
libdir=$(dirname "$(find "$root" -name 'libsrtretime.so.1')")
LD_LIBRARY_PATH=$libdir "$root/usr/bin/srtretime" examples/sample.srt 23.976 25 "$work/out.srt"
cmp "$work/out.srt" tests/data/sample-23.976-to-25.srt
echo "Debian packages built and checked: $(cd "$out" && ls ./*.deb | tr '\n' ' ')"
