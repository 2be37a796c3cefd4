// A burst of keys typed at the prompt as fast as xdotool types them, while other work keeps the
// machine busy: the window loses none of it, on classic SDL 1.2 and on the compatibility layer
// over SDL 2 (bench/window_figures.cpp sets beside it what a bare SDL window loses there).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "harness/session.h"
#include "player.h"
#include "sdl_libraries.h"

namespace hollowmerle::e2e {
namespace {

class BurstTest : public testing::TestWithParam<Library> {};

// Bursts beside busy loops, on half as many cores as the machine has: every letter reaches the
// line, in order.
TEST_P(BurstTest, EveryLetterReachesTheLineBesideBusyLoops) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  const BusyLoops busy;
  GameSession session(On({}, library));
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 1) session.StartGame();
    ReachPrompt(session);
    EXPECT_EQ(BurstOnTheLine(session), burst);
    session.Game().Signal(SIGTERM);
    ASSERT_TRUE(session.WaitForExit(10s)) << "the game did not end on SIGTERM";
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, BurstTest, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

class QuickPressTest : public testing::TestWithParam<Library> {};

// Each letter twice in a row, all sent in one go: the server stamps a release and the press after
// it with the same millisecond, as a busy server does a player's "oo", and SDL takes such a pair
// for its autorepeat. The server sends its autorepeat as presses alone, so every press types.
TEST_P(QuickPressTest, ALetterTypedTwiceInARowTypesTwice) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(On({}, library));
  ReachPrompt(session);
  std::string doubled;
  std::vector<unsigned> keys;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    doubled += {letter, letter};
    const unsigned key = KeycodeOf(session.Display().Connection(), static_cast<unsigned long>(XK_a + (letter - 'a')));
    keys.insert(keys.end(), {key, key});
  }
  FloodKeys(session.Display().Connection(), keys, static_cast<int>(keys.size()));
  EXPECT_EQ(LineBeforeADigit(session), doubled);
}

INSTANTIATE_TEST_SUITE_P(Libraries, QuickPressTest, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
