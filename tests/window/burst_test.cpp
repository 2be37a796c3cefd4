// A burst of keys typed at the prompt as fast as xdotool types them, while other work keeps the
// machine busy: the window loses none of it, on classic SDL 1.2 and on the compatibility layer
// over SDL 2 (a figure of the benchmark sets it beside what a bare SDL window loses there).
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "harness/session.h"
#include "sdl_libraries.h"

namespace hollowmerle::e2e {
namespace {

// 74 letters, no two alike in a row (a bare SDL window takes a key pressed again at once for its
// autorepeat): with the prompt they fill the row to column 76.
const std::string burst = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv";

// Types the burst at the focused window with no delay between keys; returns once the server has it.
void TypeBurst(VirtualDisplay& display) {
  const CommandResult typed = RunXTool({XDOTOOL_PROGRAM, "type", "--delay", "0", burst}, display.Environment());
  if (typed.status.Code() != 0) throw std::runtime_error("xdotool type: " + typed.status.Describe());
}

// What the first turn's line holds before a digit typed now, read back once the digit shows: the
// keys sent before it were handled.
std::string LineBeforeADigit(GameSession& session) {
  session.Type("9");
  const SeenScreen screen = session.WaitUntil("the digit typed after the letters", [](const SeenScreen& s) {
    return s.Row(PromptRow(1)).find('9') != std::string::npos;
  });
  const std::string row = screen.Row(PromptRow(1));
  const std::size_t start = row.find("> ") + 2;
  return row.substr(start, row.find('9') - start);
}

// What the game's line holds of the burst typed at the first turn's prompt.
std::string BurstOnTheLine(GameSession& session) {
  TypeBurst(session.Display());
  return LineBeforeADigit(session);
}

// The letters of the burst a bare SDL window on the same library and server lost: it counts the
// presses it reads, and prints the count when it is asked to close, a request that comes after
// the burst.
int LostByTheBareWindow(GameSession& session, const Library& library) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> environment = session.Display().Environment();
  if (!library.dir.empty()) environment.push_back("LD_LIBRARY_PATH=" + library.dir);
  ChildProcess bare({.argv = {BareWindowProgram(), "wait", "count"}, .environment = environment, .output = fds[1]});
  close(fds[1]);
  std::optional<XWindow> window;
  session.WaitForState("the bare window",
                       [&] { return (window = FindWindowOf(session.Display().Connection(), bare.Pid())).has_value(); });
  session.Focus(*window);
  TypeBurst(session.Display());
  SendDeleteWindow(session.Display().Connection(), *window);
  auto status = bare.WaitForExit(3s);  // SDL 2 loses the request now and then
  if (!status) {
    bare.Signal(SIGTERM);  // SDL turns it into its quit event too, but may take it before the last keys
    status = bare.WaitForExit(10s);
  }
  const std::string output = ReadAll(fds[0]);
  close(fds[0]);
  if (!status || status->Code() != 0) throw std::runtime_error("the bare window did not end cleanly");
  long presses = -1;
  if (std::sscanf(output.c_str(), "key presses: %ld", &presses) != 1) {
    throw std::runtime_error("the bare window printed no count: " + output);
  }
  return static_cast<int>(burst.size()) - static_cast<int>(presses);
}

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

class BurstFigure : public testing::TestWithParam<Library> {};

// Bursts beside busy loops, on the game and on the bare window in turn: a figure of bench/run.sh
// (which runs it), not a test of the suite.
TEST_P(BurstFigure, DISABLED_LettersLostBesideBusyLoops) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  constexpr int runs = 10;
  const BusyLoops busy;
  GameSession session(On({}, library));
  int gameLost = 0, bareLost = 0, gameRunsLosing = 0;
  for (int run = 1; run <= runs; ++run) {
    if (run > 1) session.StartGame();
    ReachPrompt(session);
    const int lost = static_cast<int>(burst.size() - BurstOnTheLine(session).size());
    gameLost += lost;
    gameRunsLosing += lost > 0;
    session.Game().Signal(SIGTERM);
    if (!session.WaitForExit(10s)) throw std::runtime_error("the game did not end on SIGTERM");
    bareLost += LostByTheBareWindow(session, library);
  }
  RecordProperty("burst_letters", static_cast<int>(burst.size() * runs));
  RecordProperty("burst_busy_loops", static_cast<int>(busy.Count()));
  RecordProperty("burst_game_lost", gameLost);
  RecordProperty("burst_game_runs_losing", gameRunsLosing);
  RecordProperty("burst_bare_lost", bareLost);
}

INSTANTIATE_TEST_SUITE_P(Libraries, BurstFigure, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
