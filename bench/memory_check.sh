#!/usr/bin/env bash
# Constant memory: the peak resident size of the classic call, and of the
# options form, on a 1,500-cue file and on about 1 GB of subtitles
# generated on the fly into a pipe must be the same.
#
#   bench/memory_check.sh [CUES]      (default 13,500,000 cues, about 1 GB)
set -euo pipefail
cd "$(dirname "$0")/.."
cues=${1:-13500000}
bash tools/ensure-packages.sh time
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSRTRETIME_BENCHMARKS=ON -DSRTRETIME_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target srtretime generate_srt >/dev/null
small=$(mktemp)
trap 'rm -f "$small"' EXIT
"$build/bench/generate_srt" 1500 >"$small"
small_kib=$(/usr/bin/time -f %M "$build/srtretime" "$small" 23.976 25 /dev/null 2>&1)
start=$(date +%s.%N)
big_kib=$("$build/bench/generate_srt" "$cues" | { /usr/bin/time -f %M "$build/srtretime" /dev/stdin 23.976 25 /dev/null 2>&1; })
end=$(date +%s.%N)
echo "peak resident memory: $small_kib KiB on 1,500 cues, $big_kib KiB on $cues cues through a pipe ($(awk "BEGIN { printf \"%.1f\", $end - $start }") s)"
# The options form, which reads and writes 64 KiB blocks, the same way.
small_kib=$(/usr/bin/time -f %M "$build/srtretime" --from 23.976 --to 25 "$small" /dev/null 2>&1)
start=$(date +%s.%N)
big_kib=$("$build/bench/generate_srt" "$cues" |
  { /usr/bin/time -f %M "$build/srtretime" --from 23.976 --to 25 - /dev/null 2>&1; })
end=$(date +%s.%N)
echo "options form: $small_kib KiB on 1,500 cues, $big_kib KiB on $cues cues through a pipe ($(awk "BEGIN { printf \"%.1f\", $end - $start }") s)"
