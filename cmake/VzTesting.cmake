# vz_add_gtest(<name> LABEL <unit|integration|gui> [TIMEOUT <s>] [SERIAL] [ONE_THREAD]
#              SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable and registers its tests with CTest under the label;
# SERIAL tests run alone (their timing must not compete with other tests). ONE_THREAD says that
# no thread but the main one runs in the tests, nor in the programs they start: the thread
# sanitizer's build neither builds nor runs them, as it has nothing to find there.
# The Windows build has only the `unit` tests: the others need pseudo-terminals, the
# simulated handset or an X display (its own script runs the end-to-end ones under Wine).
# Cross-built tests are listed when ctest runs, through the emulator.
find_package(GTest REQUIRED)
include(GoogleTest)

function(vz_add_gtest name)
  cmake_parse_arguments(T "SERIAL;ONE_THREAD" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vz_add_gtest(${name}): LABEL is required")
  endif()
  if(WIN32 AND NOT T_LABEL STREQUAL "unit")
    return()
  endif()
  if(NOT T_TIMEOUT)
    # Under Wine a unit test takes about a tenth of a second; the limit only ends a Wine
    # process that never exits, which the Windows test preset then runs again.
    if(CMAKE_CROSSCOMPILING)
      set(T_TIMEOUT 30)
    else()
      set(T_TIMEOUT 120)
    endif()
  endif()
  set(left_out)
  if(T_ONE_THREAD AND "thread" IN_LIST VZ_SANITIZE)
    set(left_out EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${left_out} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(left_out)
    return()
  endif()
  set(discovery_mode POST_BUILD)
  if(CMAKE_CROSSCOMPILING)
    set(discovery_mode PRE_TEST)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE ${discovery_mode}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${T_SERIAL})
endfunction()
