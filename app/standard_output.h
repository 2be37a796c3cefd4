// The end of a program that only writes to its standard output, such as its help or version.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hollowmerle {

// The exit status once the text is written: 0, or 1 with a message when it could not be, as on a full disk.
inline int FinishStandardOutput(const char* program) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno;
  if (error == EPIPE) return 0;  // the reader took what it wanted and left
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(error != 0 ? error : EIO));
  return 1;
}

}  // namespace hollowmerle
