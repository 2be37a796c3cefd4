// Piped input, typed a line at a time: each line is text that arrives as one piece, then Enter.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "terminal/key_decoder.h"

namespace hollowmerle {

class PipedLines {
 public:
  // Reads lines from `fd`, which is not a terminal.
  explicit PipedLines(int fd);

  // How many bytes the next read may take: a block where the input can be moved back past the
  // line's end, otherwise one byte, so that nothing past the line is taken from whoever reads next.
  std::size_t ReadSize(std::size_t block) const { return seekable ? block : 1; }
  // Types the bytes of the line under way, appending its keys; the bytes past its end are left
  // unread. True when the line ended.
  bool Type(std::string_view bytes, std::vector<Key>& keys);
  // Ends the line under way, if any, as the input ended: a character left unfinished is dropped,
  // then Enter. True when there was one.
  bool End(std::vector<Key>& keys);
  // True while a line is under way: begun and not ended.
  bool InLine() const { return inLine; }

 private:
  // Types one byte of a line.
  void TypeByte(char c, std::vector<Key>& keys);
  // Ends the line: Enter.
  void EndLine(std::vector<Key>& keys);

  int fd;
  bool seekable;               // the input can be read past a line's end and moved back
  bool inLine = false;         // a line is under way
  bool pendingReturn = false;  // the line's last byte was CR
  KeyDecoder decoder;          // the line's characters
};

}  // namespace hollowmerle
