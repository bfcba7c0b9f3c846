#!/usr/bin/env bash
# Builds the Debian package vzmini-upgrader_<version>_<arch>.deb and prints its path.
#
#   scripts/package.sh             a Release build of its own in build-package/, then the package
#   scripts/package.sh BUILD_DIR   packages that configured build folder (e.g. build), building
#                                  only what is out of date
#
# The package lands in the build folder. Standard output is its path alone; everything else
# goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 3>&1 1>&2

./scripts/setup.sh

build_dir=${1:-}
if [[ -z $build_dir ]]; then
  build_dir=build-package
  # Only what the package holds is built: installing does not wait for the tests.
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZ_BUILD_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
  targets=(vzmini-cli vzmini-sim vz_man_pages)
  if grep -q '^VZ_BUILD_GUI:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    targets+=(vzmini-upgrader)
  fi
  nice -n 10 cmake --build "$build_dir" -j2 --target "${targets[@]}"
elif [[ ! -f $build_dir/CPackConfig.cmake ]]; then
  echo "package.sh: $build_dir is not a configured build folder (no CPackConfig.cmake)" >&2
  exit 2
else
  nice -n 10 cmake --build "$build_dir" -j2
fi

build_dir=$(cd "$build_dir" && pwd)
rm -f "$build_dir"/vzmini-upgrader_*.deb
(cd "$build_dir" && cpack -G DEB)
package=$(ls "$build_dir"/vzmini-upgrader_*.deb)
echo "$package" >&3
