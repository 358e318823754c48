#!/usr/bin/env bash
# Installs those of the named Debian packages that are not installed yet,
# all in one apt-get call; does nothing when every one is there.
#
#   tools/ensure-packages.sh NAME...
set -euo pipefail
missing=()
for name in "$@"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$name")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "ensure-packages: installing ${missing[*]}"
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
