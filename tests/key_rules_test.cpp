// The rules of keys that the console keeps for every front end: the queue and its overflow by
// the keys' source, the pause, and the end-of-run prompt's discard, through the headless driver.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "console/console.h"
#include "game/game.h"
#include "headless/headless.h"

namespace hollowmerle {
namespace {

const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";  // 40 keys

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
        }) {}

  Console& console() { return run.Driven(); }
  // Lets the game take its keys, and returns them.
  std::string Taken() {
    go.set_value();
    auto keys = taken.get_future();
    if (keys.wait_for(HeadlessConsole::settleTimeout) != std::future_status::ready) return "(the game hung)";
    return keys.get();
  }

 private:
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
  const KeyStamp read = run.Driven().Stamp();
  for (char ch : "quit\r" + alphabet) run.Driven().PressKey(Key::Char(static_cast<std::uint8_t>(ch)), GetParam(), read);
  ASSERT_EQ(run.SettledScreen().RowText(24), "Press any key to continue");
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
  const KeyStamp beforePrompt = run.Driven().Stamp();
  run.Press(Key::Char('\r'));
  ASSERT_TRUE(run.Settle());
  ASSERT_EQ(run.Driven().ScreenCopy().RowText(24), "Press any key to continue");

  run.Driven().PressKey(Key::Char('k'), KeySource::Keyboard, beforePrompt);
  ASSERT_TRUE(run.Settle());
  EXPECT_FALSE(run.Finished()) << "a key read before the prompt ended it";

  run.Driven().PressKey(Key::Char('k'), KeySource::Keyboard, run.Driven().Stamp());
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
  std::promise<std::string> line;
  HeadlessConsole run([&](Console& console) {
    line.set_value(console.ReadLine());
    WaitForKey(console);
  });
  const std::string pasted = std::string(100, 'x') + "yz\r";
  for (char ch : pasted) run.Driven().PressKey(Key::Char(static_cast<std::uint8_t>(ch)), KeySource::Stream);
  auto typed = line.get_future();
  ASSERT_EQ(typed.wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
  EXPECT_EQ(typed.get(), pasted.substr(0, pasted.size() - 1));
  ASSERT_TRUE(run.Settle());
  EXPECT_EQ(run.Driven().HeldKeys(), 0u);
}

}  // namespace
}  // namespace hollowmerle
