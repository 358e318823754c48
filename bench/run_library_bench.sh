#!/usr/bin/env bash
# Times this build against another build of the tool (a build of main, say),
# alternating in one run: the classic call and the options form of each,
# this build's library in a program's own push loop (bench/push_loop.cpp,
# 64 KiB reads and writes), the bare 4096-byte copy loop and cat, on the
# generated 1,500-cue film and the 2,000,000 cues in CR LF, in LF and in
# UTF-16. Medians of RUNS runs; peak resident memory through GNU time.
#
#   bench/run_library_bench.sh OTHER_TOOL [RUNS]      (default 11 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
other=$(realpath "$1")
runs=${2:-11}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSRTRETIME_BENCHMARKS=ON -DSRTRETIME_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target srtretime copy_loop generate_srt alternating_runs push_loop >/dev/null
tool=$PWD/$build/srtretime
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bench/generate_srt" 1500 crlf >"$data/film-1500-crlf.srt"
"$build/bench/generate_srt" 2000000 crlf >"$data/cues-2000000-crlf.srt"
"$build/bench/generate_srt" 2000000 lf >"$data/cues-2000000-lf.srt"
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$data/cues-2000000-crlf.srt"; } >"$data/cues-2000000-utf16.srt"
echo "$(nproc) cores, $(uname -sr), median of $runs alternating runs, warm page cache; \"other\" is $other"
printf '%-22s | %8s %8s %8s %8s %8s %7s %7s | %6s %6s %6s %6s | %s\n' file "other" "classic" "other" "options" "push" "copy" "cat" \
  "cl/oth" "op/oth" "push/op" "cl/copy" "peak KiB classic/options/push"
printf '%-22s | %8s %8s %8s %8s %8s %7s %7s |\n' "" "classic" "ms" "options" "ms" "loop ms" "ms" "ms"
for file in film-1500-crlf cues-2000000-crlf cues-2000000-lf cues-2000000-utf16; do
  "$build/bench/alternating_runs" "$runs" "$data/$file.srt" "$data" \
    -- other-classic "$other" {in} 23.976 25 {out} \
    -- classic "$tool" {in} 23.976 25 {out} \
    -- other-options "$other" --from 23.976 --to 25 {in} {out} \
    -- options "$tool" --from 23.976 --to 25 {in} {out} \
    -- push "$PWD/$build/bench/push_loop" {in} {out} \
    -- copy "$PWD/$build/bench/copy_loop" {in} {out} \
    -- cat /bin/cat {in} {stdout} >"$data/times"
  awk -v file="$file" '{ median[$1] = $2; peak[$1] = $5 }
    END { printf "%-22s | %8.1f %8.1f %8.1f %8.1f %8.1f %7.1f %7.1f | %6.2f %6.2f %6.2f %6.2f | %d %d %d\n", file,
            median["other-classic"], median["classic"], median["other-options"], median["options"], median["push"],
            median["copy"], median["cat"], median["classic"] / median["other-classic"],
            median["options"] / median["other-options"], median["push"] / median["options"],
            median["classic"] / median["copy"], peak["classic"], peak["options"], peak["push"] }' "$data/times"
done
