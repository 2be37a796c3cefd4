// The editing rules of a typed line, applied one key at a time.
#pragma once

#include <cstddef>
#include <string>

#include "console/key.h"
#include "console/screen.h"

namespace hollowmerle {

inline constexpr std::size_t maxLineLength = 255;

class LineEditor {
 public:
  // Applies one key to the line and echoes it on the screen; true once Enter ends the line.
  bool Feed(Key key, Screen& screen);

  const std::string& Line() const { return line; }

 private:
  void Append(std::uint8_t character, Screen& screen);

  std::string line;
};

}  // namespace hollowmerle
