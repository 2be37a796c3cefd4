/*
 * Turns the stream's bytes into text with an index of lines, whose positions count from the
 * stream's start and so stay valid when old lines are dropped. Add appends or erases, notes the
 * screen's rows and then trims; Read copies out what changed. The index holds one entry more than
 * the text has line endings, the last being the line still open. The public methods take the
 * mutex, which the private ones need their caller to hold.
 */
#include "access/transcript_feed.h"

#include <algorithm>

namespace hollowmerle {
namespace {

// UTF-8 continuation bytes are 10xxxxxx: of C3 A9, only C3 starts a character.
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

void TranscriptFeed::Add(std::string_view bytes, bool wait, const StreamTranscript& transcript) {
  const std::lock_guard lock(mutex);
  // A wait's text starts the turn; a wait that shows nothing new (the same prompt again) leaves the turn as it was.
  if (wait && !bytes.empty()) turnStart = endCharacter;
  Append(bytes);
  if (!bytes.empty()) {
    // Each piece is told as an insertion of its own: a reader takes the line's end apart from the
    // wait's text, which then starts on a line of its own.
    std::erase_if(pieceEnds, [this](std::uint64_t end) { return end >= endCharacter; });
    if (pieceEnds.size() == maxPieces) pieceEnds.erase(pieceEnds.begin());
    pieceEnds.push_back(endCharacter);
  }
  NoteRows(transcript);
  if (keepScrollback) {
    // With 2,257 lines kept, 257 go at once and 2,000 stay; up to 2,256 nothing is copied.
    if (lines.size() > scrollbackLines + dropBatch) Drop(lines.size() - scrollbackLines);
  } else if (wait) {
    // Until a bridge loads, only the lines from the screen's oldest on: those it would start from.
    std::int64_t oldest = lines.back().number;
    for (const StreamTranscript::RowSource& source : transcript.Sources()) {
      if (source.line >= 0) oldest = std::min(oldest, source.line);
    }
    // If the first kept line is number 40 and the screen's oldest is 52, 12 lines go.
    Drop(static_cast<std::size_t>(std::max<std::int64_t>(0, oldest - lines.front().number)));
  }
}

void TranscriptFeed::Append(std::string_view bytes) {
  constexpr std::string_view erase = "\b \b";
  while (!bytes.empty()) {
    if (bytes.starts_with(erase)) {
      Erase();
      bytes.remove_prefix(erase.size());
      continue;
    }
    // Searching from 1 lets a backspace outside the erase sequence go in as text, so each pass
    // consumes something.
    const std::size_t next = std::min(bytes.find('\b', 1), bytes.size());
    for (const char c : bytes.substr(0, next)) {
      if (StartsCharacter(c)) ++endCharacter;
      text += c;
      if (c == '\n') lines.push_back({lines.back().number + 1, endCharacter, originByte + text.size()});
    }
    bytes.remove_prefix(next);
  }
}

void TranscriptFeed::Erase() {
  while (!text.empty() && !StartsCharacter(text.back())) text.pop_back();
  if (text.empty()) return;
  // Taking back a line ending also removes the line it opened, so the line before is open again.
  if (text.back() == '\n') lines.pop_back();
  text.pop_back();
  --endCharacter;
  // Text a reader may already hold has changed, so the next read must start no later than here.
  changedFrom = std::min(changedFrom, endCharacter);
}

void TranscriptFeed::Drop(std::size_t count) {
  // One line has to stay, since the other methods use the first and last entries unchecked.
  count = std::min(count, lines.size() - 1);
  if (count == 0) return;
  const Line& first = lines[count];
  text.erase(0, static_cast<std::size_t>(first.byte - originByte));
  // Set after the text is cut, which needs the old origin, and before the erase below invalidates
  // `first`.
  originByte = first.byte;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
  std::erase_if(pieceEnds, [this](std::uint64_t end) { return end <= lines.front().character; });
}

// For character 12 in a line "héj" that starts at character 10, it skips h and both bytes of é and
// gives the line's byte plus 3. Positions before the kept text give 0, those past its end the
// text's size.
std::size_t TranscriptFeed::ByteOf(std::uint64_t character) const {
  // The line it is in, then its characters from the line's start.
  const auto after = std::upper_bound(lines.begin(), lines.end(), character,
                                      [](std::uint64_t c, const Line& line) { return c < line.character; });
  const Line& line = after == lines.begin() ? lines.front() : *(after - 1);
  std::size_t byte = static_cast<std::size_t>(line.byte - originByte);
  for (std::uint64_t n = std::max(character, line.character) - line.character; byte < text.size(); ++byte) {
    if (StartsCharacter(text[byte]) && n-- == 0) break;
  }
  return byte;
}

void TranscriptFeed::NoteRows(const StreamTranscript& transcript) {
  for (int row = 0; row < screenRows; ++row) {
    const StreamTranscript::RowSource source = transcript.Sources()[row];
    const std::int64_t index = source.line - lines.front().number;
    if (source.line < 0 || index < 0 || index >= static_cast<std::int64_t>(lines.size())) {
      rows[row] = {};
      continue;
    }
    const auto i = static_cast<std::size_t>(index);
    const std::uint64_t start = lines[i].character;
    const std::uint64_t end =
        i + 1 < lines.size() ? lines[i + 1].character - 1 : endCharacter;  // the line ending aside
    // A line of 100 characters shown from column 80 gives its row 20; shown from column 0 it is
    // cut to 80.
    const auto length = static_cast<std::int64_t>(end - start) - source.column;
    rows[row] = {static_cast<std::int64_t>(start) + source.column,
                 static_cast<int>(std::clamp<std::int64_t>(length, 0, screenColumns))};
  }
  cursorRow = transcript.Mirror().CursorRow();
  cursorColumn = transcript.Mirror().CursorColumn();
}

void TranscriptFeed::KeepScrollback(bool keep) {
  const std::lock_guard lock(mutex);
  // Only the flag changes here; trimming waits for a later Add.
  keepScrollback = keep;
}

void TranscriptFeed::SetGeometry(const FeedGeometry& placed) {
  const std::lock_guard lock(mutex);
  geometry = placed;
}

FeedText TranscriptFeed::Read(std::uint64_t since) {
  const std::lock_guard lock(mutex);
  FeedText read;
  read.origin = lines.front().character;
  // If the reader had 100 characters, and 5 were erased and 3 added, the tail starts at 95 and the
  // end is 98.
  read.from = std::clamp(std::min(since, changedFrom), read.origin, endCharacter);
  read.tail = text.substr(ByteOf(read.from));
  read.end = endCharacter;
  read.turnStart = std::clamp(turnStart, read.origin, endCharacter);
  read.pieceEnds = pieceEnds;
  read.rows = rows;
  read.cursorRow = cursorRow;
  read.cursorColumn = cursorColumn;
  read.geometry = geometry;
  // Forgets the erasures just reported, so this serves a single reader: a second would miss them.
  changedFrom = endCharacter;
  return read;
}

FeedGeometry TranscriptFeed::Geometry() {
  const std::lock_guard lock(mutex);
  return geometry;
}

std::size_t TranscriptFeed::Bytes() const {
  const std::lock_guard lock(mutex);
  return text.size();
}

std::size_t TranscriptFeed::Lines() const {
  const std::lock_guard lock(mutex);
  return lines.size();
}

}  // namespace hollowmerle
