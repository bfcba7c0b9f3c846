#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build, then its Debian
# package (installed into a root of its own and checked), then the whole suite under
# address + undefined-behaviour sanitizers, then the threaded parts under the thread
# sanitizer, then a short run of every fuzz target, then the Windows programs cross-built
# with MinGW-w64 and tested under Wine (scripts/test_windows.sh).
# Arguments name the steps to run: default, asan, tsan, fuzz, windows.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

# One compiler cache for every checkout: paths below this folder are hashed relative to it.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true

# Seconds per fuzz target in the smoke run: the whole smoke stays well under a minute
# after its build.
fuzz_smoke_seconds=4

run_preset() {
  local preset=$1
  if [[ $preset == windows ]]; then
    ./scripts/test_windows.sh
    return
  fi
  if [[ $preset == fuzz ]]; then
    echo "=== fuzz: build, ${fuzz_smoke_seconds} s per target ==="
    ./scripts/fuzz.sh "$fuzz_smoke_seconds"
    return
  fi
  echo "=== ${preset}: configure, build, test ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [[ -n ${DISPLAY:-} ]] || ! command -v xvfb-run >/dev/null; then
    ctest --preset "$preset"
  else
    # No key autorepeat: a key pressed by a test on a loaded machine must arrive once.
    xvfb-run -a -s "-screen 0 1024x768x24 -ardelay 30000 -noreset" ctest --preset "$preset"
  fi
  if [[ $preset == default ]]; then
    # The Debian package of this very build, installed into a root of its own and checked.
    echo "=== default: Debian package ==="
    local package
    package=$(./scripts/package.sh build)
    ./tests/packaging/check_deb.sh "$package"
  fi
}

presets=("$@")
if ((${#presets[@]} == 0)); then
  presets=(default asan tsan fuzz windows)
fi
for p in "${presets[@]}"; do
  run_preset "$p"
done
echo "All tests passed."
