#!/usr/bin/env bash
# Runs the native tool and each other target's build on one corpus, at
# every rate pair, and compares every output byte for byte and every exit
# status. Prints one line a target; exits 1 on any difference.
#
#   tools/compare_platforms.sh NATIVE_BUILD CORPUS NAME=LAUNCHER:TOOL ...
#
# NATIVE_BUILD is a build folder of this machine's tool (its generator
# is used too). LAUNCHER runs TOOL (an emulator, wine, or empty for
# none). The corpus folder is made here.
set -euo pipefail
native_build=$(cd "$1" && pwd)
corpus=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$corpus"
corpus=$(cd "$corpus" && pwd)
python3 "$here/platform_corpus.py" "$corpus/in"
"$native_build/bench/generate_srt" 20000 crlf >"$corpus/in/cues-20000-crlf.srt"
"$native_build/bench/generate_srt" 20000 lf >"$corpus/in/cues-20000-lf.srt"

# Source and target rates, the usual pairs and each written form.
pairs=("23.976 25" "25 23.976" "24 25" "25 24" "23.976 24" "29.97 25" "1 3"
       "24000/1001 25" "23,976 25" "0 25")

# Options-form jobs: each kind, with line ends kept and rewritten.
jobs=("--shift -1.5" "--shift +0:00:00.05 --line-ends crlf" "--from 23.976 --to 25 --line-ends lf"
      "--from 24000/1001 --to 25 --shift -0.5"
      "--map 00:00:01,000=00:00:02,000 --map 01:00:00,000=01:00:03,600"
      "--map 0:00:10.000=0:00:09.000 --map 0:10:00.000=0:09:36.000 --line-ends lf")

# One start of the tool, its status printed; what the launcher says goes
# to its log. (A launcher that can lose a start, wine's, tries again
# itself.)
run_one() {
  local launcher=$1 log=$2
  shift 2
  set +e
  $launcher "$@" 2>>"$log"
  local status=$?
  set -e
  echo "$status"
}

# One target's runs: writes its outputs and "FILE PAIR STATUS" lines.
# Paths are relative to the corpus, since wine maps them to a drive.
run_target() {
  local name=$1 launcher=$2 tool=$3
  local out=$corpus/$name
  rm -rf "$out"
  mkdir -p "$out"
  (
    cd "$corpus"
    log=$name/launcher.log
    for file in in/*.srt; do
      base=$(basename "$file" .srt)
      for i in "${!pairs[@]}"; do
        read -r source target <<<"${pairs[$i]}"
        echo "$base $i $(run_one "$launcher" "$log" "$tool" "$file" "$source" "$target" "$name/$base.$i.srt")"
      done
      for i in "${!jobs[@]}"; do
        # shellcheck disable=SC2086 # a job is several arguments
        echo "$base o$i $(run_one "$launcher" "$log" "$tool" ${jobs[$i]} "$file" "$name/$base.o$i.srt")"
      done
    done
    # The openings: a missing input, an output in a missing folder.
    echo "missing-input - $(run_one "$launcher" "$log" "$tool" in/missing.srt 25 24 "$name/never.srt")"
    echo "missing-folder - $(run_one "$launcher" "$log" "$tool" in/empty.srt 25 24 "$name/no/folder.srt")"
  ) >"$out.statuses"
}

run_target native "" "$native_build/srtretime"
runs=$(wc -l <"$corpus/native.statuses")
failed=0
for spec in "$@"; do
  name=${spec%%=*}
  rest=${spec#*=}
  launcher=${rest%%:*}
  tool=${rest#*:}
  run_target "$name" "$launcher" "$tool"
  problems=""
  if ! diff -q "$corpus/native.statuses" "$corpus/$name.statuses" >/dev/null; then
    # (diff's own status 1 must not end the script here, under pipefail)
    problems="statuses differ: $(diff "$corpus/native.statuses" "$corpus/$name.statuses" | grep -c '^>' || true) runs"
  fi
  if ! diff -rq "$corpus/native" "$corpus/$name" -x launcher.log >"$corpus/$name.diff" 2>&1; then
    problems="$problems; outputs differ: $(wc -l <"$corpus/$name.diff") files (see $corpus/$name.diff)"
  fi
  if [ -n "$problems" ]; then
    echo "$name: $problems"
    diff "$corpus/native.statuses" "$corpus/$name.statuses" | head -5 || true
    # What the launcher said, if anything: a start that failed shows there.
    tail -n 5 "$corpus/$name/launcher.log" 2>/dev/null || true
    failed=1
  else
    echo "$name: all $runs outputs and statuses identical to the native build's"
  fi
done
exit "$failed"
