#!/usr/bin/env bash
# Times the options form's `--from 23.976 --to 25` on 2,000,000 cues in
# each format: the generated SubRip file, and the same cues as WebVTT,
# SBV and ASS (made from it with awk, so each holds the same stamps and
# texts); alternating, medians of RUNS, and each format's time over
# SubRip's.
#
#   bench/run_format_bench.sh [RUNS] [CUES]      (default 7 runs, 2000000 cues)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
cues=${2:-2000000}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSRTRETIME_BENCHMARKS=ON -DSRTRETIME_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target srtretime generate_srt >/dev/null
tool=$PWD/$build/srtretime
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bench/generate_srt" "$cues" crlf >"$data/cues.srt"
awk 'BEGIN { printf "WEBVTT\r\n\r\n" } / --> / { gsub(/,/, ".") } { print }' ORS='\n' RS='\n' "$data/cues.srt" >"$data/cues.vtt"
awk '/ --> / { gsub(/,/, "."); sub(/ --> /, ","); print; next } /^[0-9]+\r$/ { next } { print }' "$data/cues.srt" >"$data/cues.sbv"
awk 'BEGIN { printf "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\n"
             printf "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n" }
     / --> / { split($0, t, / --> /); s = substr(t[1], 2, 10); e = substr(t[2], 2, 10)
               sub(/,/, ".", s); sub(/,/, ".", e); timing = 1; next }
     timing { sub(/\r$/, ""); printf "Dialogue: 0,%s,%s,Default,,0,0,0,,%s\r\n", s, e, $0; timing = 0 }' \
  "$data/cues.srt" >"$data/cues.ass"
seconds() { local start=$EPOCHREALTIME; "$@" >/dev/null; awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
formats=(srt vtt sbv ass)
declare -A times
for f in "${formats[@]}"; do "$tool" --from 23.976 --to 25 "$data/cues.$f" "$data/out"; done # warm
for ((r = 0; r < runs; r++)); do
  for f in "${formats[@]}"; do
    times[$f]+="$(seconds "$tool" --from 23.976 --to 25 "$data/cues.$f" "$data/out") "
  done
done
echo "$(nproc) cores, $(uname -sr), $cues cues, --from 23.976 --to 25, median of $runs alternating runs"
base=$(tr ' ' '\n' <<<"${times[srt]}" | grep . | median)
for f in "${formats[@]}"; do
  m=$(tr ' ' '\n' <<<"${times[$f]}" | grep . | median)
  printf '%-4s %10d bytes %8.1f ms  %5.2f x SubRip\n' "$f" "$(stat -c %s "$data/cues.$f")" \
    "$(awk -v m="$m" 'BEGIN { print m * 1000 }')" "$(awk -v m="$m" -v b="$base" 'BEGIN { print m / b }')"
done
