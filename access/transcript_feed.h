// The text the bridge shows, as the stream of lines gives it: the lines the screen shows and,
// once the bridge is loaded, the lines before them, as far back as a terminal's scrollback;
// where each row of the screen stands in it; the cursor; and where the window shows the screen.
// Written on the game's and the window's threads, read on the bridge's. Each change costs what it
// adds: the text is appended to, its oldest lines dropped a batch at a time, and a read gives
// only what changed since the reader's last one.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "access/bridge.h"
#include "console/screen.h"
#include "stream/stream_transcript.h"

static_assert(hollowmerle::gridRows == hollowmerle::screenRows &&
              hollowmerle::gridColumns == hollowmerle::screenColumns);

namespace hollowmerle {

class TranscriptFeed final : public BridgeFeed {
 public:
  // The lines kept before the screen's, as a terminal's scrollback: some 440 of the walkthrough's
  // waits (4.5 lines of 35 characters each, about 70 KB), far more than a player reviews, and at
  // most 2,000 rows of 80 characters (with the batch below, some 550 KB of UTF-8 at the very
  // most), so that a reader's call that walks the whole text walks no more than that however
  // long the run.
  static constexpr std::size_t scrollbackLines = 2000;
  // The lines dropped at once past the bound, so that the copy they cost is spread over as many turns.
  static constexpr std::size_t dropBatch = 256;
  // The pieces of the stream remembered: more than come between two reads of the bridge.
  static constexpr std::size_t maxPieces = 64;

  // Adds what the stream printed after an event, the rows' places and the cursor as they are now;
  // `wait` when the event began a wait, whose text starts here.
  void Add(std::string_view bytes, bool wait, const StreamTranscript& transcript);
  // From now on keeps the scrollback (the bridge is loaded), or only what the screen shows.
  void KeepScrollback(bool keep);
  void SetGeometry(const FeedGeometry& geometry);
  FeedText Read(std::uint64_t since) override;
  FeedGeometry Geometry() override;

  // What is kept: bytes of text and lines.
  std::size_t Bytes() const;
  std::size_t Lines() const;

 private:
  // A line kept: its number in the stream, and the character and byte it starts at.
  struct Line {
    std::int64_t number;
    std::uint64_t character;
    std::uint64_t byte;
  };
  void Append(std::string_view bytes);
  // Takes the last character back.
  void Erase();
  // Drops the lines before the `count`th kept.
  void Drop(std::size_t count);
  // The byte at character `character` of the kept text.
  std::size_t ByteOf(std::uint64_t character) const;
  void NoteRows(const StreamTranscript& transcript);

  mutable std::mutex mutex;
  std::string text;
  std::uint64_t originByte = 0;    // the stream's byte that text[0] is
  std::uint64_t endCharacter = 0;  // the characters so far, those dropped too
  std::uint64_t changedFrom = 0;   // the least end since the last read
  std::deque<Line> lines{Line{0, 0, 0}};
  std::uint64_t turnStart = 0;
  std::vector<std::uint64_t> pieceEnds;
  std::array<FeedRow, screenRows> rows;
  int cursorRow = 0;
  int cursorColumn = 0;
  FeedGeometry geometry;
  bool keepScrollback = false;
};

}  // namespace hollowmerle
