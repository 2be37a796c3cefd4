// The rules of keys that the console keeps for every front end: the queue and its overflow by
// the keys' source, the pause, and the end-of-run prompt's discard, through the headless driver.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "headless/headless.h"
#include "tests/polling_waiter.h"

namespace hollowmerle {
namespace {

const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";  // 40 keys

// The keys of `text`, one per byte.
std::vector<Key> KeysOf(std::string_view text) {
  std::vector<Key> keys;
  for (char ch : text) keys.push_back(Key::Char(static_cast<std::uint8_t>(ch)));
  return keys;
}

// A key waiter that keeps the game's thread asleep while `holding`, as a busy machine keeps it
// unscheduled: the keys pressed meanwhile find the game waiting and its thread late.
class LateWaiter final : public KeyWaiter {
 public:
  std::atomic<bool> holding = false;

  void Wait(Lock& lock, std::chrono::milliseconds) override {
    // The test lets go without the console's lock, so the wait looks again now and then.
    while (holding || !notified) woken.wait_for(lock, std::chrono::milliseconds(1));
    notified = false;
  }
  void Notify() override {
    notified = true;
    woken.notify_all();
  }

 private:
  std::condition_variable woken;
  bool notified = false;  // under the console's lock
};

// A game that takes no key until told to, then polls every key it finds.
class BusyGame {
 public:
  BusyGame()
      : run([this, go = go.get_future().share()](Console& console) {
          go.wait();
          std::string keys;
          for (std::string key = console.PollKey(); !key.empty(); key = console.PollKey()) keys += key;
          taken.set_value(keys);
          WaitForKey(console);
        }) {
    run.Driven().SetKeyWaiter(&waiter);  // before the game takes a key: it stops at the first empty poll
  }

  Console& console() { return run.Driven(); }
  // Lets the game take its keys, and returns them.
  std::string Taken() {
    go.set_value();
    auto keys = taken.get_future();
    if (keys.wait_for(HeadlessConsole::settleTimeout) != std::future_status::ready) return "(the game hung)";
    return keys.get();
  }

 private:
  PollingWaiter waiter;
  std::promise<void> go;
  std::promise<std::string> taken;
  HeadlessConsole run;
};

// What 40 keys pressed at once become, by where they came from.
struct OverflowCase {
  const char* name;
  KeySource source;
  std::size_t held;     // held beyond the queue while the game is busy
  std::string reaches;  // what the game takes
};

class OverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(OverflowTest, KeyboardDropsPastTheQueueAndAStreamArrivesWhole) {
  const OverflowCase& c = GetParam();
  BusyGame game;
  for (char ch : alphabet) game.console().PressKey(Key::Char(static_cast<std::uint8_t>(ch)), c.source);
  EXPECT_EQ(game.console().QueuedKeys(), keyQueueCapacity);
  EXPECT_EQ(game.console().HeldKeys(), c.held);
  EXPECT_EQ(game.Taken(), c.reaches);
  EXPECT_EQ(game.console().HeldKeys(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, OverflowTest,
                         ::testing::Values(OverflowCase{"Keyboard", KeySource::Keyboard, 0, alphabet.substr(0, 15)},
                                           OverflowCase{"Stream", KeySource::Stream, 25, alphabet}),
                         [](const auto& info) { return std::string(info.param.name); });

class PasteBehindQuitTest : public ::testing::TestWithParam<KeySource> {};

// "quit", Enter and more keys in one go: the prompt drops what came with them and waits for a new key.
TEST_P(PasteBehindQuitTest, TheEndPromptWaitsForAKeyPressedAfterIt) {
  HeadlessConsole run(RunGame);
  run.Press(Key::Char(' '));
  ASSERT_TRUE(run.Settle());
  // One read of the front end's input brings them all, so they carry the stamp taken before it.
  const PromptCount read = run.Driven().PromptsShown();
  for (char ch : "quit\r" + alphabet) run.Driven().PressKey(Key::Char(static_cast<std::uint8_t>(ch)), GetParam(), read);
  ASSERT_EQ(run.SettledScreen().RowText(24), Console::endPrompt);
  EXPECT_FALSE(run.Finished()) << "a key typed ahead of QUIT ended the prompt";
  EXPECT_EQ(run.Driven().QueuedKeys() + run.Driven().HeldKeys(), 0u);
  run.Press(Key::Char('x'));
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

INSTANTIATE_TEST_SUITE_P(Sources, PasteBehindQuitTest, ::testing::Values(KeySource::Keyboard, KeySource::Stream),
                         [](const auto& info) { return info.param == KeySource::Keyboard ? "Keyboard" : "Stream"; });

// A key a front end read before the prompt showed, but reported after it, was pressed before it.
TEST(EndPrompt, DropsAKeyStampedBeforeItShowed) {
  HeadlessConsole run([](Console& console) {
    console.ReadLine();
    console.EndProgram();
  });
  ASSERT_TRUE(run.Settle());
  const PromptCount beforePrompt = run.Driven().PromptsShown();
  run.Press(Key::Char('\r'));
  ASSERT_TRUE(run.Settle());
  ASSERT_EQ(run.Driven().ScreenCopy().RowText(24), Console::endPrompt);

  run.Driven().PressKey(Key::Char('k'), KeySource::Keyboard, beforePrompt);
  ASSERT_TRUE(run.Settle());
  EXPECT_FALSE(run.Finished()) << "a key read before the prompt ended it";

  run.Driven().PressKey(Key::Char('k'), KeySource::Keyboard, run.Driven().PromptsShown());
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

// A pause that comes after a key was queued holds the game all the same, and a driver sees it wait.
TEST(Pause, HoldsAGameWithAKeyQueuedAndCountsAsWaiting) {
  std::promise<void> go;
  std::promise<std::string> taken;
  HeadlessConsole run([&, ready = go.get_future().share()](Console& console) {
    ready.wait();
    std::string keys;
    while (keys.size() < 2) keys += console.PollKey();
    taken.set_value(keys);
    WaitForKey(console);
  });
  run.Driven().PressKey(Key::Char('a'));
  run.Driven().Pause();
  go.set_value();
  EXPECT_TRUE(run.Settle()) << "the paused game never counted as waiting";
  EXPECT_EQ(run.Driven().QueuedKeys(), 1u);
  run.Driven().PressKey(Key::Char('p'));  // ends the pause only
  run.Driven().PressKey(Key::Char('b'));
  auto keys = taken.get_future();
  ASSERT_EQ(keys.wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
  EXPECT_EQ(keys.get(), "ab");
}

// A stream's keys wait for room; while they do, the game does not count as waiting.
TEST(Stream, HeldKeysAreTypedInOrderIntoALine) {
  Console console;
  LateWaiter waiter;
  console.SetKeyWaiter(&waiter);
  std::promise<std::string> line;
  GameThread thread(console, [&](Console& c) {
    line.set_value(c.ReadLine());
    WaitForKey(c);
  });
  ASSERT_TRUE(console.WaitUntilWaiting(HeadlessConsole::settleTimeout));
  waiter.holding = true;
  const std::string pasted = std::string(100, 'x') + "yz\r";
  for (char ch : pasted) console.PressKey(Key::Char(static_cast<std::uint8_t>(ch)), KeySource::Stream);
  EXPECT_EQ(console.HeldKeys(), pasted.size() - keyQueueCapacity);
  EXPECT_FALSE(console.Waiting()) << "a game with keys held for it counted as waiting";
  waiter.holding = false;
  auto typed = line.get_future();
  ASSERT_EQ(typed.wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
  EXPECT_EQ(typed.get(), pasted.substr(0, pasted.size() - 1));
  ASSERT_TRUE(console.WaitUntilWaiting(HeadlessConsole::settleTimeout));
  EXPECT_EQ(console.HeldKeys(), 0u);
}

// A burst of keys pressed while the game's thread runs late, by what the game is doing.
struct LateBurstCase {
  const char* name;
  bool readsLine;       // the game waits in ReadLine; otherwise it is busy and takes no keys
  std::string reaches;  // what the game takes of the burst
};

void PrintTo(const LateBurstCase& c, std::ostream* os) { *os << c.name; }

class LateBurstTest : public ::testing::TestWithParam<LateBurstCase> {};

// A game that reads a line takes every key of a burst, however late its thread runs; a game that
// takes no keys keeps the first 15.
TEST_P(LateBurstTest, AGameReadingALineLosesNoKeyToItsLateThread) {
  const LateBurstCase& c = GetParam();
  Console console;
  LateWaiter waiter;
  console.SetKeyWaiter(&waiter);
  std::promise<void> go;
  std::promise<std::string> taken;
  GameThread thread(console, [&, ready = go.get_future().share()](Console& game) {
    if (c.readsLine) return taken.set_value(game.ReadLine());
    ready.wait();
    std::string keys;
    for (std::string key = game.PollKey(); !key.empty(); key = game.PollKey()) keys += key;
    taken.set_value(keys);
  });
  if (c.readsLine) {
    ASSERT_TRUE(console.WaitUntilWaiting(HeadlessConsole::settleTimeout));
  }
  waiter.holding = true;
  for (char ch : alphabet + "\r") console.PressKey(Key::Char(static_cast<std::uint8_t>(ch)), KeySource::Keyboard);
  waiter.holding = false;
  go.set_value();
  auto keys = taken.get_future();
  ASSERT_EQ(keys.wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
  EXPECT_EQ(keys.get(), c.reaches);
}

INSTANTIATE_TEST_SUITE_P(Games, LateBurstTest,
                         ::testing::Values(LateBurstCase{"ReadingALine", true, alphabet},
                                           LateBurstCase{"TakingNoKeys", false, alphabet.substr(0, 15)}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the game reads after a pause that a key of each source ends, the key being the first of "look".
struct PauseEndCase {
  const char* name;
  void (*press)(Console&, std::string_view);
  std::string line;
};

void PrintTo(const PauseEndCase& c, std::ostream* os) { *os << c.name; }

class PauseEndTest : public ::testing::TestWithParam<PauseEndCase> {};

// A Keyboard key that ends a pause is not queued; a Stream key or text is never lost.
TEST_P(PauseEndTest, TheKeyThatEndsAPauseIsKeptOnlyWhenItMustArriveWhole) {
  std::promise<std::string> line;
  HeadlessConsole run([&](Console& console) {
    console.PrintText("> ", false);
    line.set_value(console.ReadLine());
    WaitForKey(console);
  });
  ASSERT_TRUE(run.Settle());
  run.Driven().Pause();
  ASSERT_TRUE(run.Settle());
  GetParam().press(run.Driven(), "look\r");
  auto typed = line.get_future();
  ASSERT_EQ(typed.wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
  EXPECT_EQ(typed.get(), GetParam().line);
}

// Presses each byte of text as a key of `source`.
template <KeySource source>
void PressEach(Console& console, std::string_view text) {
  for (const Key key : KeysOf(text)) console.PressKey(key, source);
}

// Presses text as one piece.
void PressWhole(Console& console, std::string_view text) { console.PressText(KeysOf(text)); }

INSTANTIATE_TEST_SUITE_P(Sources, PauseEndTest,
                         ::testing::Values(PauseEndCase{"Keyboard", PressEach<KeySource::Keyboard>, "ook"},
                                           PauseEndCase{"Stream", PressEach<KeySource::Stream>, "look"},
                                           PauseEndCase{"Text", PressWhole, "look"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key that ends a pause lets the game go: until it waits again, it does not count as waiting.
TEST(Pause, TheGameStopsWaitingAtTheKeyThatEndsIt) {
  Console console;
  LateWaiter waiter;
  console.SetKeyWaiter(&waiter);
  console.Pause();
  std::promise<void> resumed;
  GameThread thread(console, [&](Console& c) {
    c.PrintText("held", true);
    resumed.set_value();
    WaitForKey(c);
  });
  ASSERT_TRUE(console.WaitUntilWaiting(HeadlessConsole::settleTimeout));
  waiter.holding = true;  // the game's thread has not run yet when a driver looks
  console.PressKey(Key::Char('p'));
  EXPECT_FALSE(console.Waiting()) << "the game still counted as waiting after the pause ended";
  waiter.holding = false;
  ASSERT_EQ(resumed.get_future().wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
}

// Text at the game's waits, as front ends hand it over, and the lines that ReadLine returns.
struct PieceCase {
  const char* name;
  std::string script;               // the game's waits in order: K a key wait, L ReadLine
  std::vector<std::string> pieces;  // handed over one after another, each once the game waits
  bool alone = false;               // each key pressed alone instead of as one piece
  bool inParts = false;             // every piece but the last goes on with the same line
  std::vector<std::string> lines;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class TextPieceTest : public ::testing::TestWithParam<PieceCase> {};

// At a key wait, text answers with its first line whole; a key pressed alone answers alone.
TEST_P(TextPieceTest, AKeyWaitTakesALineOfTextWhole) {
  const PieceCase& c = GetParam();
  std::vector<std::string> lines;
  std::promise<void> done;
  HeadlessConsole run([&](Console& console) {
    for (char step : c.script) {
      if (step == 'K') {
        WaitForKey(console);
      } else {
        lines.push_back(console.ReadLine());
      }
    }
    done.set_value();
    WaitForKey(console);
  });
  for (std::size_t i = 0; i < c.pieces.size(); ++i) {
    ASSERT_TRUE(run.Settle());
    if (c.alone) {
      for (const Key key : KeysOf(c.pieces[i])) run.Driven().PressKey(key, KeySource::Stream);
    } else {
      run.Driven().PressText(KeysOf(c.pieces[i]), Console::pressedNow, c.inParts && i + 1 < c.pieces.size());
    }
  }
  ASSERT_EQ(done.get_future().wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
  EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TextPieceTest,
    ::testing::Values(
        PieceCase{"ALineAnswersAKeyWait", "KL", {"LOOK\rQUIT\r"}, false, false, {"QUIT"}},
        PieceCase{"KeysPressedAloneAnswerOneEach", "KL", {"LOOK\r"}, true, false, {"OOK"}},
        PieceCase{"AnEmptyLineIsEnterAlone", "KL", {"\rQUIT\r"}, false, false, {"QUIT"}},
        PieceCase{"EachLineMeetsTheWaitItComesTo", "LKLL", {"LOOK\rANY\rN\rE\r"}, false, false, {"LOOK", "N", "E"}},
        PieceCase{"ALastLineWithoutItsEndIsALine", "KL", {"LOOK", "QUIT\r"}, false, false, {"QUIT"}},
        PieceCase{"ALineInPartsStaysOneLineAtAKeyWait", "KL", {"LO", "OK\rQUIT\r"}, false, true, {"QUIT"}},
        PieceCase{"ALineInPartsStaysOneLineAtALine", "LL", {"LO", "OK\rN\r"}, false, true, {"LOOK", "N"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle
