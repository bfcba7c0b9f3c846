// Preloaded into vzmini-cli by a test (LD_PRELOAD): the driver of the one terminal named by
// VZ_TEST_REFUSE_SETTINGS (a simulated handset's link) refuses every change of its line
// settings with EIO, as a serial driver that cannot take them would. A pseudo-terminal takes
// every setting, so there is no other way to see that refusal here. Every other terminal and
// every other request is passed on unchanged.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool IsRefusedTerminal(int fd) {
  const char* refused = getenv("VZ_TEST_REFUSE_SETTINGS");
  if (refused == nullptr) return false;
  char target[PATH_MAX];
  char fdLink[64];
  char opened[PATH_MAX];
  std::snprintf(fdLink, sizeof fdLink, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(fdLink, opened, sizeof opened - 1);
  if (length <= 0 || realpath(refused, target) == nullptr) return false;
  opened[length] = '\0';
  return std::strcmp(opened, target) == 0;
}

bool ChangesSettings(unsigned long request) {
  return request == TCSETS2 || request == TCSETSW2 || request == TCSETSF2 || request == TCSETS ||
         request == TCSETSW || request == TCSETSF;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  using Real = int (*)(int, unsigned long, void*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (ChangesSettings(request) && IsRefusedTerminal(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, request, argument);
}
