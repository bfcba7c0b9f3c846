#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, address and undefined sanitizers) and
# runs each for SECONDS (default 10) on a copy of its seed corpus in fuzz/corpus/<target>.
# New inputs stay in build-fuzz/corpus; a crash is written to build-fuzz/findings and ends
# the script with a failure.
set -euo pipefail

seconds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

mkdir -p build-fuzz/findings
status=0
for target in receive_ring reg_file handset_replies; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  cp -n fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
  echo "== $target: ${seconds} s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=65536 \
      -artifact_prefix="build-fuzz/findings/${target}-" "$corpus" 2>build-fuzz/fuzz_$target.log; then
    status=1
    tail -n 40 build-fuzz/fuzz_$target.log
  else
    grep -E '^Done|^#[0-9]+.*DONE' build-fuzz/fuzz_$target.log | tail -n 1 || true
  fi
done
exit $status
