#pragma once
// flock() as a file system without locks gives it (a network share without a lock service): for the whole
// test program, the core's calls included, while a NoFlock lives.
#include <cerrno>

namespace quillon::test {

extern int flockFailure;  // the errno every flock() fails with; 0: the C library's flock

struct NoFlock {
  explicit NoFlock(int error = ENOLCK) { flockFailure = error; }
  ~NoFlock() { flockFailure = 0; }
  NoFlock(const NoFlock&) = delete;
  NoFlock& operator=(const NoFlock&) = delete;
};

}  // namespace quillon::test
