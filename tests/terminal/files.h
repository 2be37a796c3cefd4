// The tests' fixture files, and input fed to a program through a pipe.
#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace hollowmerle::test {

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes all of `input` to `fd` on a thread of its own, then closes `fd`; stops early when the reader is gone.
inline std::thread FeedPipe(int fd, std::string input) {
  return std::thread([fd, input = std::move(input)] {
    for (std::size_t done = 0; done < input.size();) {
      const ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
}

}  // namespace hollowmerle::test
