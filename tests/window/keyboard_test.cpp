// Keys the window handles itself (Alt+Enter, Pause) and floods of keys faster than anyone types.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>

#include "console/key_queue.h"
#include "console/line_editor.h"
#include "harness/session.h"

namespace hollowmerle::e2e {
namespace {

TEST(FullScreenTest, AltEnterTwiceComesBackToTheSameWindow) {
  GameSession session;
  ReachPrompt(session);
  session.Type("no");
  const SeenScreen before = session.WaitForRows("the typed line", TurnRows(1, "no"));

  session.ToggleFullScreen(true);
  session.ToggleFullScreen(false);

  EXPECT_EQ(FindWindowOf(session.Display().Connection(), session.Game().Pid()), session.Window());
  const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
  EXPECT_TRUE(facts.viewable);
  EXPECT_EQ(facts.width, 640);
  EXPECT_EQ(facts.height, 400);
  const SeenScreen after = session.WaitForRows("the typed line again", TurnRows(1, "no"));
  EXPECT_TRUE(before.SameCells(after)) << "before:\n" << before.Dump() << "after:\n" << after.Dump();
  const Capture capture = session.Grab();
  EXPECT_EQ(capture.width, 640);
  EXPECT_EQ(capture.height, 400);
  EXPECT_TRUE(OnlyBlackAndGreen(capture));

  // Had Enter been queued, the line would have been taken and the turn shown afresh.
  session.Type("x");
  session.WaitForRows("only the key typed after", TurnRows(1, "nox"));
}

// Pause holds the game; the key that ends the pause does nothing else.
struct PauseCase {
  const char* name;
  const char* typedFirst;  // typed at the first turn before the pause; nullptr to pause at the title
  const char* endsPause;   // xdotool key names
  const char* typedAfter;
  Rows shown;
};

// gtest names a failing case by this.
void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }

class PauseTest : public testing::TestWithParam<PauseCase> {};

TEST_P(PauseTest, TheKeyThatEndsThePauseIsNotQueued) {
  const PauseCase& c = GetParam();
  GameSession session;
  if (c.typedFirst == nullptr) {
    session.WaitForRows("the title", TitleRows());
  } else {
    ReachPrompt(session);
    session.Type(c.typedFirst);
    session.WaitForRows("the typed line", TurnRows(1, c.typedFirst));
  }
  session.Keys({"Pause"});
  // Alt+Enter is handled by the window alone: the pause stays on through it.
  session.ToggleFullScreen(true);
  session.ToggleFullScreen(false);
  session.Keys({c.endsPause});
  session.Type(c.typedAfter);
  session.WaitForRows("the screen after the pause", c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PauseTest,
    testing::Values(
        // Had the pause's key been queued, the title would have ended on it, and "y" been typed at the turn.
        PauseCase{"AtTheTitle", nullptr, "x", "y", TurnRows(1)},
        // Had Enter been queued, LOOK would have shown the ways out.
        PauseCase{"EnterAtAPrompt", "look", "Return", "x", TurnRows(1, "lookx")},
        PauseCase{"LetterAtAPrompt", "", "a", "b", TurnRows(1, "b")},
        PauseCase{"BackspaceAtAPrompt", "ab", "BackSpace", "c", TurnRows(1, "abc")}),
    [](const auto& info) { return std::string(info.param.name); });

// 10,000 key presses sent as fast as XTEST takes them, the letters in turn.
constexpr int floodKeys = 10000;
const std::string floodLetters = "abcdefghijklmnopqrstuvwxyz";

void Flood(GameSession& session) {
  Display* x = session.Display().Connection();
  std::vector<unsigned> codes;
  for (char letter : floodLetters) codes.push_back(KeycodeOf(x, XK_a + (letter - 'a')));
  FloodKeys(x, codes, floodKeys);
}

// Waits until the window has handled every event sent before. First until its thread stops
// using the processor: it is busy for as long as events are pending. Then Alt+Enter, which comes
// after them all, until its effect shows; SDL drops events while its own queue is full, so an
// Alt+Enter that came too early is sent again.
void WaitForTheWindowToCatchUp(GameSession& session) {
  const pid_t pid = session.Game().Pid();
  long last = -1;
  int quiet = 0;
  session.WaitForState("the window's thread to go idle", [&] {
    const long now = CpuTicks(pid, pid);
    quiet = now == last ? quiet + 1 : 0;
    last = now;
    return quiet >= 10;
  });
  for (int attempt = 0; attempt < 10 && !session.FullScreen(); ++attempt) {
    session.Press({XK_Alt_L, XK_Return});
    try {
      session.WaitForState(
          "the full screen", [&] { return session.FullScreen(); }, 2s);
    } catch (const std::runtime_error&) {
    }
  }
  ASSERT_TRUE(session.FullScreen()) << "the window never handled Alt+Enter after the flood";
  session.ToggleFullScreen(false);
}

// Where the game is held while a flood comes, and what it finds once it goes on.
struct HeldFlood {
  const char* name;
  void (*reach)(GameSession&);
  std::string typed;  // the line the first turn then shows
};

// gtest names a failing case by this.
void PrintTo(const HeldFlood& c, std::ostream* out) { *out << c.name; }

std::string FloodLine(std::size_t from, std::size_t length) {
  std::string line;
  for (std::size_t i = from; i < from + length; ++i) line += floodLetters[i % floodLetters.size()];
  return line;
}

class HeldFloodTest : public testing::TestWithParam<HeldFlood> {};

// With the game's thread stopped, nothing takes keys from the queue. At the title, where the game
// takes no keys, the queue keeps 15 and drops the rest: the first ends the title, the next 14 are
// typed at the first turn. At the prompt the game reads a line, and a full queue only means its
// thread runs late: the line gets every key of the flood up to its 255 characters.
TEST_P(HeldFloodTest, TheGameFindsWhatTheRuleKeeps) {
  const HeldFlood& c = GetParam();
  GameSession session;
  c.reach(session);
  {
    std::optional<HeldThreads> held;
    try {
      held.emplace(session.Game().Pid());
    } catch (const TracingRefused& refused) {
      GTEST_SKIP() << refused.what() << " (ptrace is not allowed here)";
    }
    ASSERT_GE(held->Count(), 1u);
    Flood(session);
    WaitForTheWindowToCatchUp(session);
  }
  session.WaitForRows("the keys the rule kept", TurnRows(1, c.typed));
  session.Keys({"Return"});
  session.WaitForRows("the next turn", TurnRows(1));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, HeldFloodTest,
    testing::Values(HeldFlood{"AtTheTitle", [](GameSession& s) { s.WaitForRows("the title", TitleRows()); },
                              FloodLine(1, keyQueueCapacity - 1)},
                    HeldFlood{"AtThePrompt", [](GameSession& s) { ReachPrompt(s); }, FloodLine(0, maxLineLength)}),
    [](const auto& info) { return std::string(info.param.name); });

// Waits until the first turn shows a line typed by a flood: letters in their order, at most 255.
void WaitForFloodedLine(GameSession& session) {
  const SeenScreen screen = session.WaitUntil("the first turn with the flood typed", [](const SeenScreen& s) {
    const Rows turn = TurnRows(1);
    for (int row = 1; row < PromptRow(1); ++row) {
      if (s.Row(row) != turn[row - 1]) return false;
    }
    return s.Row(PromptRow(1)).starts_with("> ");
  });
  const std::string typed = screen.Run(PromptRow(1), 3, 256);
  const std::size_t length = typed.find_last_not_of(' ') + 1;
  EXPECT_GT(length, 0u);
  EXPECT_LE(length, 255u);
  EXPECT_EQ(typed.find_first_not_of(floodLetters), length) << typed;
}

// How much resident memory may differ after a flood: allocator noise, nothing that grows by key.
constexpr long rssToleranceKiB = 512;

TEST(FloodTest, AtAKeyWaitAndAtAPromptTheGameGoesOnInFlatMemory) {
  GameSession session;
  session.WaitForRows("the title", TitleRows());
  const long start = ResidentKiB(session.Game().Pid());

  // The first flood reaches the game all at once: its process is stopped while the keys are
  // sent. Xlib queues every event it reads before SDL takes them one by one, and keeps the
  // entries for later use; this burst takes that queue as long as a flood of this size can.
  session.Game().Signal(SIGSTOP);
  Flood(session);
  session.Game().Signal(SIGCONT);
  WaitForTheWindowToCatchUp(session);
  // The first key ended the title's wait; the line took keys after it, in order.
  WaitForFloodedLine(session);
  session.Keys({"Return"});
  session.WaitForRows("the next turn", TurnRows(1));
  const long before = ResidentKiB(session.Game().Pid());

  // A flood at the prompt as fast as it comes.
  Flood(session);
  WaitForTheWindowToCatchUp(session);
  WaitForFloodedLine(session);
  const long after = ResidentKiB(session.Game().Pid());
  RecordProperty("rss_start_kib", static_cast<int>(start));
  RecordProperty("rss_before_kib", static_cast<int>(before));
  RecordProperty("rss_after_kib", static_cast<int>(after));
  EXPECT_LE(std::abs(after - before), rssToleranceKiB) << before << " KiB before, " << after << " KiB after";

  // Still playing: the line is taken (it matches no command) and the turn comes back.
  session.Keys({"Return"});
  session.WaitForRows("the next turn", TurnRows(1));
  EXPECT_FALSE(session.WaitForExit(0ms));
}

}  // namespace
}  // namespace hollowmerle::e2e
