// Preloaded into the game: the call HOLLOWMERLE_FAIL names ("eventfd" or "pipe2") fails with
// EMFILE, as it does when the process has every descriptor it may open; every other call is the C library's.
#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// True when HOLLOWMERLE_FAIL names `call`.
bool Fails(const char* call) {
  const char* failing = std::getenv("HOLLOWMERLE_FAIL");
  return failing != nullptr && std::strcmp(failing, call) == 0;
}

}  // namespace

extern "C" int eventfd(unsigned int initial, int flags) {
  static const auto next = reinterpret_cast<int (*)(unsigned int, int)>(dlsym(RTLD_NEXT, "eventfd"));
  if (Fails("eventfd")) {
    errno = EMFILE;
    return -1;
  }
  return next(initial, flags);
}

extern "C" int pipe2(int ends[2], int flags) {
  static const auto next = reinterpret_cast<int (*)(int*, int)>(dlsym(RTLD_NEXT, "pipe2"));
  if (Fails("pipe2")) {
    errno = EMFILE;
    return -1;
  }
  return next(ends, flags);
}
