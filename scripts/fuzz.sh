#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, address and undefined sanitizers) and
# runs each for SECONDS (default 10) on its corpus: build-fuzz/corpus/<target>, which starts
# as a copy of the seeds in fuzz/corpus/<target> and keeps what the runs add, and the inputs
# that once found a fault, fuzz/regressions/<target> (read only). A crash or a broken check
# is written to build-fuzz/findings and ends the script with a failure; the log of each
# target is build-fuzz/fuzz_<target>.log.
set -euo pipefail

seconds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
targets=(receive_ring reg_file handset_replies download_reply image_versions image_scan package_zip settings
         sim_requests)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

# The targets that read files write them in a scratch folder of their own below TMPDIR:
# in memory where the system offers enough of it.
if [[ -d /dev/shm && -w /dev/shm ]] && (( $(df --output=avail -k /dev/shm | tail -n 1) > 262144 )); then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

mkdir -p build-fuzz/findings
status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  cp -n fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
  stored=()
  if [[ -d fuzz/regressions/$target ]]; then stored=(fuzz/regressions/$target); fi
  echo "== $target: ${seconds} s"
  if ! build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=60 \
      -artifact_prefix="build-fuzz/findings/${target}-" "$corpus" "${stored[@]}" \
      2>build-fuzz/fuzz_$target.log; then
    status=1
    tail -n 40 build-fuzz/fuzz_$target.log
  else
    grep -E '^#[0-9]+.*DONE' build-fuzz/fuzz_$target.log | tail -n 1 || true
  fi
done
exit $status
