#!/usr/bin/env bash
# Runs a Windows program under wine with wine's own messages silenced. Wine
# now and then fails to start a program at all (status 1, no output); such
# a start is tried once more, and said so on the standard error.
export WINEDEBUG=-all
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
status=$?
if [ "$status" -eq 1 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-launcher: wine exited with 1 and no output; retrying once: $*" >&2
  wine "$@" >"$out" 2>"$err"
  status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
