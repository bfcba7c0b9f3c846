#!/usr/bin/env bash
# Makes the Windows delivery from the Windows build (preset "windows", built here when
# needed): build-windows/package/
#   vzmini-upgrader-<version>-setup.exe   the installer (NSIS): programs, Start menu and
#                                         desktop shortcuts, an uninstaller
#   vzmini-upgrader-<version>-win64.zip   the same programs to unpack and run
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

VZ_WINDOWS_DEPS=$(./scripts/setup_windows.sh --gui | tail -n 1)
export VZ_WINDOWS_DEPS
cmake --preset windows >/dev/null
nice -n 10 cmake --build --preset windows -j2 --target vzmini-upgrader vzmini-cli

version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=build-windows/package
stage=$out/vzmini-upgrader-$version
rm -rf "$stage"
mkdir -p "$stage"
cp build-windows/app/vzmini-upgrader.exe build-windows/cli/vzmini-cli.exe "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe
cp build-windows/app/vzmini-upgrader.ico "$stage/"
# The README's Windows section, with Windows line ends.
sed -n '/^## Windows$/,/^## [^W]/p' README.md | sed '$d' | sed 's/$/\r/' >"$stage/README.txt"

rm -f "$out/vzmini-upgrader-$version-win64.zip"
(cd "$out" && zip -q -r "vzmini-upgrader-$version-win64.zip" "vzmini-upgrader-$version" -x '*.ico')
makensis -V2 -DVERSION="$version" -DBINARIES="$(cd "$stage" && pwd)" \
  -DOUTFILE="$(cd "$out" && pwd)/vzmini-upgrader-$version-setup.exe" res/windows/installer.nsi
ls -l "$out"/*.zip "$out"/*.exe
