#!/usr/bin/env bash
# Runs a Windows program under wine with wine's own messages silenced. Wine
# now and then fails to start a program at all (status 1, no output), and
# under load the next start can fail the same way; such a start is tried
# again, up to five tries in all, and each retry is said on the standard
# error. The programs run here never end with 1 silently on their own:
# the tool ends with 0 or 252 to 255, and a test program that fails says so.
export WINEDEBUG=-all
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
