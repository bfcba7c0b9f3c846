#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test, in steps:
#   default  the plain build and its whole suite, then its Debian package (installed into a
#            root of its own and checked)
#   asan     the whole suite under the address and undefined-behaviour sanitizers
#   tsan     the threaded parts under the thread sanitizer
#   fuzz     a short run of every fuzz target
#   windows  the Windows programs cross-built with MinGW-w64 and tested under Wine
#            (scripts/test_windows.sh)
# Arguments name the steps to run (default: all five).
#
# The builds fill both cores, the tests mostly wait (on the simulated handsets, the clock's
# timers, Wine): so the builds run one after another, and each step's tests run as soon as its
# build is done, beside the next build, which yields the processors to them (nice). The
# Windows dependencies (packages, sources, the libraries built for MinGW) are made in the
# background from the start. One suite runs at a time. Each piece prints its time when it ends;
# its whole output is in build-logs/<piece>.log, and a test's output is printed as well.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

steps=("$@")
if ((${#steps[@]} == 0)); then
  steps=(default asan tsan fuzz windows)
fi
for s in "${steps[@]}"; do
  case $s in
    default | asan | tsan | fuzz | windows) ;;
    *) echo "test.sh: unknown step '$s' (default, asan, tsan, fuzz, windows)" >&2; exit 2 ;;
  esac
done
wants() { [[ " ${steps[*]} " == *" $1 "* ]]; }

# One compiler cache for every checkout: paths below this folder are hashed relative to it.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true

# Seconds per fuzz target in the smoke run: the whole smoke stays well under a minute
# after its build.
fuzz_smoke_seconds=4

logs=$root/build-logs
rm -rf "$logs"
mkdir -p "$logs"
run_start=$SECONDS

took() {
  local s=$1
  printf '%d min %02d s' $((s / 60)) $((s % 60))
}

# piece NAME SHOW COMMAND...: runs COMMAND with its output in build-logs/NAME.log and says
# how long it took; SHOW=show prints the log when it ends, SHOW=quiet only on a failure.
# Pieces that end at the same moment print one after the other.
piece() {
  local name=$1 show=$2
  shift 2
  local start=$SECONDS status=0
  "$@" >"$logs/$name.log" 2>&1 </dev/null || status=$?
  local line
  if ((status == 0)); then
    line="=== $name: passed in $(took $((SECONDS - start)))"
  else
    line="=== $name: FAILED (exit $status) after $(took $((SECONDS - start)))"
  fi
  {
    flock 8
    if [[ $show == show ]] || ((status != 0)); then
      echo "=== $name: output"
      if [[ $show == show ]]; then cat "$logs/$name.log"; else tail -n 60 "$logs/$name.log"; fi
    fi
    echo "$line"
    echo "$line" >>"$logs/times.txt"
  } 8>>"$logs/.print-lock"
  return $status
}

# Pieces in the background, each in a process group of its own so that a failure elsewhere
# can end it with everything it started.
declare -A background=()
in_background() {
  local name=$1
  shift
  setsid bash -c "$(declare -f took piece); logs=$(printf %q "$logs"); piece \"\$@\"" _ "$name" "$@" &
  background[$name]=$!
}
# Waits for a background piece; ends the run if it failed.
join() {
  local name=$1
  [[ -n ${background[$name]:-} ]] || return 0
  local status=0
  wait "${background[$name]}" || status=$?
  unset "background[$name]"
  ((status == 0)) || fail
}
fail() {
  local pid
  for pid in "${background[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  echo "=== tests FAILED after $(took $((SECONDS - run_start))); the logs are in build-logs/" >&2
  exit 1
}
trap 'for pid in "${background[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done' EXIT

# A build in the foreground, at a lower priority than the tests beside it.
build() {
  piece "$1 build" quiet nice -n 10 "${@:2}" || fail
}

# The tests of a Linux preset under Xvfb (the window's tests need a display).
ctest_preset() {
  local preset=$1
  if [[ -n ${DISPLAY:-} ]] || ! command -v xvfb-run >/dev/null; then
    ctest --preset "$preset"
  else
    # No key autorepeat: a key pressed by a test on a loaded machine must arrive once.
    xvfb-run -a -s "-screen 0 1024x768x24 -ardelay 30000 -noreset" ctest --preset "$preset"
  fi
}
export -f ctest_preset

# The plain suite, then the Debian package of this very build, installed into a root of its
# own and checked.
default_tests() {
  ctest_preset default
  echo "=== the Debian package"
  local package
  package=$(./scripts/package.sh build)
  ./tests/packaging/check_deb.sh "$package"
}
export -f default_tests

start=$SECONDS
./scripts/setup.sh
if wants windows && [[ $(id -u) -ne 0 ]]; then
  # Installing asks for a password here, where it can, not in the background.
  ./scripts/setup_windows.sh --packages
fi
echo "=== setup: passed in $(took $((SECONDS - start)))" | tee -a "$logs/times.txt"
if wants windows; then
  in_background "windows dependencies" quiet nice -n 10 ./scripts/setup_windows.sh --gui
fi

# The suite running beside the current build: one at a time.
suite=
run_suite() {
  [[ -z $suite ]] || join "$suite"
  suite="$1 tests"
  in_background "$suite" show "${@:2}"
}

# The order of the builds: the Windows tests take longest, so they run beside the last builds
# rather than after them; the Windows build comes once its libraries are made, which takes
# about as long as the first two builds.
for step in default asan windows tsan fuzz; do
  wants "$step" || continue
  case $step in
    default | asan | tsan)
      build "$step" bash -c "cmake --preset $step >/dev/null && cmake --build --preset $step"
      if [[ $step == default ]]; then
        run_suite default default_tests
      else
        run_suite "$step" ctest_preset "$step"
      fi
      ;;
    fuzz)
      build fuzz bash -c "cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2"
      run_suite fuzz ./scripts/fuzz.sh "$fuzz_smoke_seconds"
      ;;
    windows)
      join "windows dependencies"
      build windows bash -c 'VZ_WINDOWS_DEPS=$(./scripts/setup_windows.sh --gui | tail -n 1) &&
        export VZ_WINDOWS_DEPS && cmake --preset windows >/dev/null && cmake --build --preset windows -j2'
      # The Windows end-to-end tests drive the plain build's simulated handset.
      [[ -x build/sim/vzmini-sim ]] ||
        build "default (for the simulated handset)" bash -c "cmake --preset default >/dev/null &&
          cmake --build --preset default --target vzmini-sim"
      run_suite windows ./scripts/test_windows.sh
      ;;
  esac
done
[[ -z $suite ]] || join "$suite"
trap - EXIT

echo "=== the times"
cat "$logs/times.txt"
echo "=== all steps: $(took $((SECONDS - run_start)))"
echo "All tests passed."
