#!/usr/bin/env bash
# Prepares the Windows cross build: installs the MinGW-w64 compilers, zlib for MinGW, Wine,
# NSIS and the test tools (only the missing packages), then builds what Debian does not
# package for MinGW into a cache folder outside the build tree:
#   minizip     from Debian's zlib source package (contrib/minizip)
#   libdeflate  from Debian's libdeflate source package (its compressor, for --compression best)
#   GoogleTest  from the googletest sources of libgtest-dev
#   JSON        the header-only nlohmann/json of nlohmann-json3-dev, copied with its CMake files
# and with --gui, for the desktop program:
#   libpng      from Debian's libpng1.6 source package (the window's pictures are PNG)
#   wxWidgets   3.2 for MSW from Debian's wxwidgets3.2 source package
# The folder is ${VZ_WINDOWS_DEPS}, by default
#   ${XDG_CACHE_HOME:-$HOME/.cache}/vzmini-windows-deps/<key of cmake/windows-deps-key>
# and each library in it is kept once built (a stamp .done-<library> says so); what is
# missing, or was left half-built, is built again. Two runs at once take turns (a lock beside
# the folder). The toolchain file
# (cmake/mingw-w64-x86_64.cmake) finds the folder the same way. Prints it on its last line.
# With --packages it only installs the missing packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
libraries=(minizip deflate gtest json)
packages_only=false
case ${1:-} in
  "") ;;
  --gui) libraries+=(png wx) ;;
  --packages) packages_only=true ;;
  *) echo "usage: $0 [--gui | --packages]" >&2; exit 2 ;;
esac

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine64 nsis
  dpkg-dev make cmake ninja-build pkg-config googletest nlohmann-json3-dev python3 zip xvfb xauth xdotool x11-apps util-linux
)
# The source packages, pinned where the archive keeps the version: the security update's
# sources are not served by it. libpng takes the stable release's current version: its
# point releases replace the source.
zlib_source=zlib=1:1.2.13.dfsg-1
deflate_source=libdeflate=1.14-1
png_source=libpng1.6
wx_source=wxwidgets3.2=3.2.2+dfsg-2

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q >&2
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi
$packages_only && exit 0

key=$(<"$root/cmake/windows-deps-key")
deps=${VZ_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vzmini-windows-deps/$key}
mkdir -p "$(dirname "$deps")"
exec 9>"$deps.lock"
flock 9
done_with() { [[ -f $deps/.done-$1 ]]; }
todo=()
for library in "${libraries[@]}"; do
  done_with "$library" || todo+=("$library")
done
if ((${#todo[@]} == 0)); then
  echo "$deps"
  exit 0
fi

triplet=x86_64-w64-mingw32
cc=$triplet-gcc-posix
cxx=$triplet-g++-posix
jobs=${VZ_JOBS:-2}
mkdir -p "$deps/include" "$deps/lib/pkgconfig"
work=$(mktemp -d "$deps/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "Building for MinGW into $deps: ${todo[*]}" >&2

# Debian's sources through an apt configuration of our own: the system's lists and sources
# stay as they are.
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >"$apt_dir/sources.list"
cat >"$apt_dir/apt.conf" <<CONF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "root";
CONF
fetched_lists=false
fetch() {
  if ! $fetched_lists; then
    APT_CONFIG=$apt_dir/apt.conf apt-get update -q >&2
    fetched_lists=true
  fi
  mkdir -p "$work/src"
  (cd "$work/src" && APT_CONFIG=$apt_dir/apt.conf apt-get source -q "$@" >&2)
}

wanted() { [[ " ${todo[*]} " == *" $1 "* ]]; }

if wanted minizip; then
  # A static library with its headers and a pkg-config file.
  fetch "$zlib_source"
  minizip_src=$(echo "$work"/src/zlib-*/contrib/minizip)
  mkdir -p "$work/minizip" "$deps/include/minizip"
  for f in ioapi unzip zip mztools iowin32; do
    "$cc" -O2 -c "$minizip_src/$f.c" -o "$work/minizip/$f.o"
  done
  rm -f "$deps/lib/libminizip.a"
  "$triplet-ar" rcs "$deps/lib/libminizip.a" "$work"/minizip/*.o
  cp "$minizip_src"/{ioapi,unzip,zip,mztools,iowin32,crypt}.h "$deps/include/minizip/"
  cat >"$deps/lib/pkgconfig/minizip.pc" <<PC
prefix=$deps
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: minizip
Description: zip and unzip on zlib (Debian zlib sources, built for MinGW-w64)
Version: 1.1
Cflags: -I\${includedir}/minizip
Libs: -L\${libdir} -lminizip -lz
PC
  touch "$deps/.done-minizip"
fi

if wanted deflate; then
  # The library's own sources (lib/ and its x86 CPU feature check), no build system needed.
  fetch "$deflate_source"
  deflate_src=$(echo "$work"/src/libdeflate-*)
  mkdir -p "$work/deflate"
  for f in "$deflate_src"/lib/*.c "$deflate_src"/lib/x86/*.c; do
    "$cc" -O2 -I"$deflate_src" -c "$f" -o "$work/deflate/$(basename "$(dirname "$f")")_$(basename "$f" .c).o"
  done
  rm -f "$deps/lib/libdeflate.a"
  "$triplet-ar" rcs "$deps/lib/libdeflate.a" "$work"/deflate/*.o
  cp "$deflate_src/libdeflate.h" "$deps/include/"
  cat >"$deps/lib/pkgconfig/libdeflate.pc" <<PC
prefix=$deps
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: libdeflate
Description: whole-buffer DEFLATE compression (Debian libdeflate sources, built for MinGW-w64)
Version: 1.14
Cflags: -I\${includedir}
Libs: -L\${libdir} -ldeflate
PC
  touch "$deps/.done-deflate"
fi

if wanted png; then
  # Its library sources with the prebuilt configuration header.
  fetch "$png_source"
  png_src=$(echo "$work"/src/libpng1.6-*)
  mkdir -p "$work/png"
  cp "$png_src/scripts/pnglibconf.h.prebuilt" "$png_src/pnglibconf.h"
  for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite \
           pngwtran pngwutil; do
    "$cc" -O2 -c "$png_src/$f.c" -o "$work/png/$f.o"
  done
  rm -f "$deps/lib/libpng.a"
  "$triplet-ar" rcs "$deps/lib/libpng.a" "$work"/png/*.o
  cp "$png_src"/{png.h,pngconf.h,pnglibconf.h} "$deps/include/"
  touch "$deps/.done-png"
fi

if wanted gtest; then
  # With the project's own toolchain file.
  cmake -S /usr/src/googletest -B "$work/gtest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVZ_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=ON >&2
  nice -n 10 cmake --build "$work/gtest" -j"$jobs" >&2
  cmake --install "$work/gtest" >&2
  touch "$deps/.done-gtest"
fi

if wanted json; then
  # Headers only: the host's copy serves; its CMake files find the headers beside them.
  rm -rf "$deps/include/nlohmann" "$deps/share/cmake/nlohmann_json"
  mkdir -p "$deps/share/cmake"
  cp -r /usr/include/nlohmann "$deps/include/"
  cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
  touch "$deps/.done-json"
fi

if wanted wx; then
  # Static, for MSW, with the libpng above for the window's PNG pictures. The libraries and
  # features the program does not use are left out; each source file of the library is still
  # compiled, those of a feature left out to nothing, which the precompiled header makes cheap.
  fetch "$wx_source"
  wx_src=$(echo "$work"/src/wxwidgets3.2-*)
  wx_unused=(
    # libraries
    webview mediactrl stc richtext xrc html aui propgrid ribbon
    # controls and dialogs that nothing else in the library builds on
    grid dataviewctrl calendar datepick timepick animatectrl treelist hyperlink searchctrl
    addremovectrl rearrangectrl collpane richtooltip editablebox commandlinkbutton infobar
    actindicator bannerwindow notifmsg taskbaricon taskbarbutton wizarddlg finddlg numberdlg
    progressdlg busyinfo splash creddlg prefseditor tipwindow tipdlg richmsgdlg uiactionsim
    # the rest of the framework
    docview mdi mdidoc printarch postscript help mshtmlhelp htmlhelp joystick sound metafile svg
    fswatcher webrequest debugreport secretstore spellcheck dialupman compat30
  )
  mkdir -p "$work/wx"
  (cd "$work/wx" && "$wx_src/configure" --host=$triplet --build="$(gcc -dumpmachine)" --prefix="$deps" \
     CC="$cc" CXX="$cxx" CPPFLAGS="-I$deps/include" LDFLAGS="-L$deps/lib" \
     --disable-shared --with-msw --enable-unicode --enable-pch --with-zlib=sys --with-libpng=sys \
     --without-libjpeg --without-libtiff --without-expat --without-regex --without-opengl \
     "${wx_unused[@]/#/--disable-}" >&2)
  nice -n 10 make -C "$work/wx" -j"$jobs" >&2
  make -C "$work/wx" install >&2
  # The MSW headers that install leaves out.
  for h in init.h; do
    [[ -f $deps/include/wx-3.2/wx/msw/$h ]] || cp "$wx_src/include/wx/msw/$h" "$deps/include/wx-3.2/wx/msw/"
  done
  touch "$deps/.done-wx"
fi

echo "$deps"
