// The text the bridge reads: kept within its bound over a long run, read a change at a time, and
// each row of the screen found in it where the feed says.
#include "access/transcript_feed.h"

#include <gtest/gtest.h>

#include <string>

#include "access/text_units.h"

namespace hollowmerle {
namespace {

using Kind = ConsoleEvent::Kind;

// The game's side of the feed, and a reader that applies each read as the bridge does.
class FeedRun {
 public:
  explicit FeedRun(bool loaded) { feed.KeepScrollback(loaded); }

  void Event(const ConsoleEvent& event) {
    transcript.Apply(event);
    const std::string bytes = transcript.TakeOutput();
    ApplyStreamBytes(whole, bytes);
    feed.Add(bytes, event.kind == Kind::KeyAwaited || event.kind == Kind::LineStarted, transcript);
  }

  // A turn as the game plays one: a command typed and taken back a little, and a few rows of answer.
  void Turn(int n) {
    Event({Kind::Printed, "You are in a cave of stone and ice, \xe2\x95\x90 marks the way.", true});
    Event({Kind::Printed, "Exits: north, south.", true});
    Event({Kind::Printed, "", true});
    Event({Kind::Printed, "> ", false});
    Event({Kind::LineStarted});
    for (const char c : std::string("look around ") + std::to_string(n)) Event({Kind::Echoed, std::string(1, c)});
    Event({Kind::Erased});
    Event({Kind::LineEnded});
  }

  // Reads as the bridge does; returns how many characters the read carried.
  std::size_t Read() {
    const FeedText read = feed.Read(origin + characters);
    // The dropped start, then what changed at the end, found from the end as the bridge does.
    const auto dropped = static_cast<long>(std::min<std::uint64_t>(read.origin - origin, characters));
    shown.erase(0, CharacterRange(std::string_view(shown).substr(0, dropped * 4), 0, dropped).endByte);
    characters -= static_cast<std::size_t>(dropped);
    origin = read.origin;
    for (std::uint64_t back = origin + characters - read.from; back > 0; --back, --characters) {
      while ((static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
      shown.pop_back();
    }
    shown += read.tail;
    characters += CharacterLength(read.tail);
    EXPECT_EQ(origin + characters, read.end);
    last = read;
    return CharacterLength(read.tail);
  }

  // The reader's text is the end of everything the stream gave.
  void ExpectTheEndOfTheWhole() const {
    ASSERT_LE(shown.size(), whole.size());
    EXPECT_EQ(whole.substr(whole.size() - shown.size()), shown);
  }

  // Each row the feed places is, in the reader's text, what the screen's row shows.
  void ExpectRowsInPlace() const {
    int placed = 0;
    for (int row = 0; row < screenRows; ++row) {
      const FeedRow r = last.rows[row];
      std::string want;
      GlyphText(true).Append(transcript.Mirror().RowText(row), want);
      if (r.start < 0) {
        EXPECT_TRUE(want.empty() || row == transcript.Mirror().CursorRow()) << "row " << row << " " << want;
        continue;
      }
      ASSERT_GE(static_cast<std::uint64_t>(r.start), origin) << "row " << row;
      const TextUnit unit =
          CharacterRange(shown, r.start - static_cast<long>(origin), r.start - static_cast<long>(origin) + r.length);
      std::string got = shown.substr(unit.startByte, unit.endByte - unit.startByte);
      while (!got.empty() && got.back() == ' ') got.pop_back();
      EXPECT_EQ(got, want) << "row " << row;
      ++placed;
    }
    EXPECT_GT(placed, 5);
  }

  TranscriptFeed feed;
  std::string shown;
  std::uint64_t origin = 0;
  std::size_t characters = 0;  // in shown
  FeedText last;

 private:
  GlyphText glyphs{true};
  StreamTranscript transcript{glyphs};
  std::string whole;  // everything the stream gave, applied
};

TEST(TranscriptFeed, StaysWithinItsBoundOverTenThousandTurnsAndReadsAChangeAtATime) {
  FeedRun run(true);
  std::size_t mostLines = 0, mostRead = 0;
  for (int n = 0; n < 10000; ++n) {
    run.Turn(n);
    const std::size_t read = run.Read();
    if (n > 0) mostRead = std::max(mostRead, read);
    mostLines = std::max(mostLines, run.feed.Lines());
    if (n % 997 == 996) {
      run.ExpectTheEndOfTheWhole();
      run.ExpectRowsInPlace();
    }
  }
  EXPECT_LE(mostLines, TranscriptFeed::scrollbackLines + TranscriptFeed::dropBatch + 1);
  EXPECT_GE(mostLines, TranscriptFeed::scrollbackLines);
  EXPECT_LE(run.feed.Bytes(), (TranscriptFeed::scrollbackLines + TranscriptFeed::dropBatch + 1) * 3 * 81);
  // A turn's read carries the turn, never the whole text.
  EXPECT_LT(mostRead, 400u);
  run.ExpectTheEndOfTheWhole();
  run.ExpectRowsInPlace();
}

TEST(TranscriptFeed, BeforeABridgeLoadsOnlyTheScreensLinesAreKeptAndALateReaderStartsFromThem) {
  FeedRun run(false);
  for (int n = 0; n < 500; ++n) run.Turn(n);
  EXPECT_LE(run.feed.Lines(), static_cast<std::size_t>(screenRows + 1));
  run.feed.KeepScrollback(true);
  run.Read();
  run.ExpectTheEndOfTheWhole();
  run.ExpectRowsInPlace();
  run.Turn(500);
  EXPECT_LT(run.Read(), 400u);
  run.ExpectTheEndOfTheWhole();
  run.ExpectRowsInPlace();
}

TEST(TranscriptFeed, AReadFromFurtherBackGivesTheTextFromThere) {
  FeedRun run(true);
  for (int n = 0; n < 5; ++n) run.Turn(n);
  run.Read();
  // The bridge took the latest turn away to give it again: it reads from where it now ends.
  const FeedText again = run.feed.Read(run.last.turnStart);
  EXPECT_EQ(again.from, run.last.turnStart);
  EXPECT_EQ(run.shown.substr(run.shown.size() - again.tail.size()), again.tail);
  EXPECT_TRUE(again.tail.starts_with("You are in a cave")) << again.tail;
  EXPECT_TRUE(again.tail.ends_with("\n> look around \n")) << again.tail;
}

TEST(TranscriptFeed, AWaitThatShowsNothingNewLeavesTheTurnWhereItWas) {
  FeedRun run(true);
  run.Turn(0);
  run.Event({Kind::Printed, "An answer", true});
  run.Event({Kind::Printed, "> ", false});
  run.Event({Kind::LineStarted});
  for (const char c : std::string("he")) run.Event({Kind::Echoed, std::string(1, c)});
  run.Read();
  const std::uint64_t turn = run.last.turnStart;
  ASSERT_LT(turn, run.last.end);
  // The window asks again with the line half typed (as after a switch of full screen): no new text.
  run.Event({Kind::KeyAwaited});
  run.Read();
  EXPECT_EQ(run.last.turnStart, turn);
}

}  // namespace
}  // namespace hollowmerle
