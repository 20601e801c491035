// Loaded before the C library (LD_PRELOAD): every flock() fails as on a network share without a lock
// service.
#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
