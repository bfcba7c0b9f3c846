# Cross build for 64-bit Windows with Debian's MinGW-w64 (GCC, posix thread model: the win32
# model has no std::mutex or std::condition_variable), linked statically so that the programs
# need no MinGW DLLs. The libraries Debian does not package for MinGW (minizip, wxWidgets,
# GoogleTest) come from the folder scripts/setup_windows.sh builds: VZ_WINDOWS_DEPS (cache
# variable or environment), by default the cache folder named by cmake/windows-deps-key.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VZ_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VZ_MINGW_TRIPLET}-windres)

if(NOT VZ_WINDOWS_DEPS)
  if(DEFINED ENV{VZ_WINDOWS_DEPS} AND NOT "$ENV{VZ_WINDOWS_DEPS}" STREQUAL "")
    set(VZ_WINDOWS_DEPS "$ENV{VZ_WINDOWS_DEPS}")
  else()
    file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/windows-deps-key vz_deps_key LIMIT_COUNT 1)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
      set(vz_cache "$ENV{XDG_CACHE_HOME}")
    else()
      set(vz_cache "$ENV{HOME}/.cache")
    endif()
    set(VZ_WINDOWS_DEPS "${vz_cache}/vzmini-windows-deps/${vz_deps_key}")
  endif()
endif()
set(VZ_WINDOWS_DEPS "${VZ_WINDOWS_DEPS}" CACHE PATH "The Windows libraries built by scripts/setup_windows.sh")

set(CMAKE_FIND_ROOT_PATH /usr/${VZ_MINGW_TRIPLET} ${VZ_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The static zlib, not its import library.
set(ZLIB_LIBRARY /usr/${VZ_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/${VZ_MINGW_TRIPLET}/include CACHE PATH "")
set(wxWidgets_CONFIG_EXECUTABLE ${VZ_WINDOWS_DEPS}/bin/wx-config CACHE FILEPATH "")
set(ENV{PKG_CONFIG_LIBDIR} ${VZ_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
