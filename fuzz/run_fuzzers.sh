#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, ASan and UBSan, and runs
# each for a bounded time from the seed corpus kept in fuzz/corpus/.
#
#   fuzz/run_fuzzers.sh [SECONDS_PER_TARGET]      (default 30)
#
# New inputs that libFuzzer finds go to fuzz/corpus-work/ (not kept in
# the repository); a crash leaves its input in that folder too.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
# libFuzzer's runtime lives in the compiler's resource folder, wherever
# this clang's version puts it.
has_fuzzer_runtime() {
  command -v clang++ >/dev/null &&
    ls "$(clang++ -print-resource-dir)"/lib/*/libclang_rt.fuzzer*.a >/dev/null 2>&1
}
if ! has_fuzzer_runtime; then
  bash tools/ensure-packages.sh clang
  version=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  bash tools/ensure-packages.sh "libclang-rt-${version:-14}-dev"
fi
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSRTRETIME_FUZZ=ON -DSRTRETIME_TESTS=OFF >/dev/null
targets="fuzz_read_decimal fuzz_format_fixed fuzz_push fuzz_options fuzz_timing_pattern"
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets >/dev/null
for target in $targets; do
  work=fuzz/corpus-work/$target
  mkdir -p "$work"
  echo "== $target, $seconds s"
  (cd "$work" && "../../../$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
     -timeout=10 -rss_limit_mb=1024 . "../../corpus/$target" 2>&1 | grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|Done)|ERROR|crash" || true)
  # (ls of three patterns fails when any one matches nothing: test each.)
  for kind in crash leak timeout; do
    if compgen -G "$work/$kind-*" >/dev/null; then
      echo "$target found a failing input: $(compgen -G "$work/$kind-*")"
      exit 1
    fi
  done
done
echo "all fuzz targets ran without a failure"
