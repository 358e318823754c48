#!/usr/bin/env bash
# Builds the tool and the benchmark helpers, generates the subtitle files
# (a 1,500-cue film, 20,000 cues, and 2,000,000 cues in CR LF, in LF and
# in UTF-16) and times srtretime against the 4096-byte copy loop and cat
# on each.
#
#   bench/run_whole_file_bench.sh [RUNS]      (default 11 runs of each)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
if [ ! -x /usr/bin/time ]; then
  echo "note: peak memory needs GNU time (apt-get install time); it is shown as -1 without it" >&2
fi
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSRTRETIME_BENCHMARKS=ON -DSRTRETIME_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target srtretime copy_loop generate_srt whole_file_bench >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bench/generate_srt" 1500 crlf >"$data/film-1500-crlf.srt"
"$build/bench/generate_srt" 20000 crlf >"$data/cues-20000-crlf.srt"
"$build/bench/generate_srt" 2000000 crlf >"$data/cues-2000000-crlf.srt"
"$build/bench/generate_srt" 2000000 lf >"$data/cues-2000000-lf.srt"
# The CR LF file as a Windows editor saves "Unicode": UTF-16LE behind its mark.
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$data/cues-2000000-crlf.srt"; } >"$data/cues-2000000-utf16.srt"
echo "$(nproc) cores, $(uname -sr), median of $runs alternating runs, warm page cache"
"$build/bench/whole_file_bench" "$build/srtretime" "$build/bench/copy_loop" "$runs" "$data" \
  "$data/film-1500-crlf.srt:1500" "$data/cues-20000-crlf.srt:20000" \
  "$data/cues-2000000-crlf.srt:2000000" "$data/cues-2000000-lf.srt:2000000" "$data/cues-2000000-utf16.srt:2000000"
