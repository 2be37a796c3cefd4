#include "terminal/piped_lines.h"

#include <unistd.h>

namespace hollowmerle {

PipedLines::PipedLines(int fd) : fd(fd), seekable(lseek(fd, 0, SEEK_CUR) >= 0) {}

bool PipedLines::Type(std::string_view bytes, std::vector<Key>& keys) {
  inLine = true;
  std::size_t used = 0;
  bool ended = false;
  while (used < bytes.size() && !ended) {
    const char c = bytes[used++];
    if (c == '\n') {
      ended = true;
      break;
    }
    if (pendingReturn) TypeByte('\r', keys);  // a CR inside the line is Enter, as typed
    pendingReturn = c == '\r';                // one before the line ending is part of the ending
    if (!pendingReturn) TypeByte(c, keys);
  }
  if (used < bytes.size()) lseek(fd, -static_cast<off_t>(bytes.size() - used), SEEK_CUR);
  if (ended) EndLine(keys);
  return ended;
}

bool PipedLines::End(std::vector<Key>& keys) {
  if (!inLine) return false;
  EndLine(keys);  // the last line, without its line ending
  return true;
}

void PipedLines::TypeByte(char c, std::vector<Key>& keys) {
  if (c == '\x1b') {
    keys.push_back(KeyOf(NamedKey::Escape));  // an Escape in a file is the key itself, not the start of a sequence
  } else {
    decoder.Feed(std::string_view(&c, 1), keys);
  }
}

void PipedLines::EndLine(std::vector<Key>& keys) {
  decoder.Timeout(keys);  // a character left unfinished is dropped
  keys.push_back(KeyOf(NamedKey::Enter));
  inLine = pendingReturn = false;
}

}  // namespace hollowmerle
