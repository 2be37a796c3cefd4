// The tests' fixture files.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace hollowmerle::test {

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace hollowmerle::test
