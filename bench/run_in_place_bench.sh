#!/usr/bin/env bash
# Times `--in-place` on 1,000 small files (a 1,500-cue film each) beside a
# shell loop of the classic call writing 1,000 new files, each on fresh
# copies, and prints the medians. In place, every file is flushed to the
# disk (fsync) before it takes its input's place, and its folder after:
# that is most of its time, and the price of never losing a file.
#
#   bench/run_in_place_bench.sh [RUNS] [OTHER]      (default 5 runs of each)
#
# OTHER, another build of the tool (an earlier one, say), runs in place
# too, each of its runs right after one of this build's on fresh copies of
# the same files, and the ratio of the medians is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
other=${2:-}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSRTRETIME_BENCHMARKS=ON -DSRTRETIME_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target srtretime generate_srt >/dev/null
tool=$PWD/$build/srtretime
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bench/generate_srt" 1500 crlf >"$data/film.srt"
fresh() {
  rm -rf "$data/files" && mkdir "$data/files"
  for i in $(seq -w 1 1000); do cp "$data/film.srt" "$data/files/ep$i.srt"; done
  sync
}
seconds() { local start=$EPOCHREALTIME; "$@"; awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'; }
in_place() { (cd "$data/files" && "$1" --from 23.976 --to 25 --in-place ./*.srt); }
classic_loop() { (cd "$data/files" && for f in ./*.srt; do "$tool" "$f" 23.976 25 "$f.out"; done); }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
a=() b=() c=()
for ((r = 0; r < runs; r++)); do
  fresh; a+=("$(seconds in_place "$tool")")
  if [ -n "$other" ]; then fresh; c+=("$(seconds in_place "$other")"); fi
  fresh; b+=("$(seconds classic_loop)")
done
echo "$(nproc) cores, $(uname -sr), 1000 files of $(stat -c %s "$data/film.srt") bytes, median of $runs runs"
printf '%-44s %8.3f s\n' "srtretime --from 23.976 --to 25 --in-place" "$(printf '%s\n' "${a[@]}" | median)"
if [ -n "$other" ]; then
  printf '%-44s %8.3f s\n' "the same, $other" "$(printf '%s\n' "${c[@]}" | median)"
  awk -v a="$(printf '%s\n' "${a[@]}" | median)" -v c="$(printf '%s\n' "${c[@]}" | median)" \
    'BEGIN { printf "%-44s %8.3f\n", "this build / the other", a / c }'
fi
printf '%-44s %8.3f s\n' "loop of srtretime F 23.976 25 F.out" "$(printf '%s\n' "${b[@]}" | median)"
