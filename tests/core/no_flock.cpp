#include "no_flock.h"

#include <dlfcn.h>
#include <sys/file.h>

namespace quillon::test {
int flockFailure = 0;
}

// Defined in the program, it takes the place of the C library's for every caller linked into it.
extern "C" int flock(int fd, int operation) noexcept {
  if (quillon::test::flockFailure != 0) {
    errno = quillon::test::flockFailure;
    return -1;
  }
  using Flock = int (*)(int, int);
  static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  return real(fd, operation);
}
