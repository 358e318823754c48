#!/usr/bin/env bash
# Runs a Windows program under wine with wine's own messages silenced. All
# that is done about wine's flaky starts is done here:
#
#   wine-launcher.sh --start     before many programs: sets the prefix up
#                                and keeps one wine server for them all
#   wine-launcher.sh PROGRAM ARGS...
#   wine-launcher.sh --stop      ends the kept server
#
# Wine now and then fails to start a program at all (status 1, no
# output), and under load the next start can fail the same way; such a
# start is tried again, up to five tries in all, and each retry is said on
# the standard error. The programs run here never end with 1 silently on
# their own: the tool ends with 0 or 252 to 255, and a test program that
# fails says so.
export WINEDEBUG=-all
case "${1:-}" in
  --start)
    # A new prefix goes on setting itself up after wineboot returns;
    # waiting for its server to end first keeps that from racing the
    # first programs. A server kept from an earlier run never ends by
    # itself, hence the bound on the wait.
    wineboot -i >/dev/null 2>&1 || true
    timeout 60 wineserver -w 2>/dev/null || true
    wineserver -p 2>/dev/null || true # (one may be running already)
    exit 0
    ;;
  --stop)
    wineserver -k 2>/dev/null || true
    exit 0
    ;;
esac
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
tries=1
while :; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -ne 1 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$tries" -ge 5 ]; then
    break
  fi
  echo "wine-launcher: wine exited with 1 and no output; retrying (try $tries of 5 failed): $*" >&2
  tries=$((tries + 1))
  sleep 0.2
done
cat "$out"
cat "$err" >&2
exit "$status"
