#pragma once
// Setting and removing environment variables in tests, on Linux and on Windows.
#include <cstdlib>

namespace testenv {

inline void Set(const char* name, const char* value) {
#ifdef _WIN32
  ::_putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

// Windows drops a variable set to nothing, which is what removing it means there.
inline void Unset(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

}  // namespace testenv
