// Figures of the real window that bench/run.sh takes through the window tests' harness, each
// beside a reference where there is one: a key held for five seconds against the bare SDL
// window's own repeat, letters lost in bursts beside busy loops by the game and by the bare
// window, and close requests and letters lost around Alt+Enter. They are not tests of the
// suite: each records its figures (gtest's RecordProperty) and asserts nothing of them.
//
//   hm_window_figures --gtest_output=json:FILE    all of them, the figures in FILE
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

// After gtest, whose names Xlib's macros (None) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "harness/session.h"
#include "player.h"
#include "sdl_libraries.h"

namespace hollowmerle::e2e {
namespace {

// Holds a key down through XTEST for `duration`, as a finger on it would; the server repeats it.
void HoldKey(Display* display, unsigned keycode, std::chrono::milliseconds duration) {
  XTestFakeKeyEvent(display, keycode, True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(duration);
  XTestFakeKeyEvent(display, keycode, False, CurrentTime);
  XSync(display, False);
}

// The key presses the bare SDL window counts on `library` and the session's server while `input`
// is sent to it; with `repeat` it repeats held keys as the game does. It is asked to close as a
// window manager does once the input is in the server, so the request comes after every key;
// SDL 2 loses the request now and then, and SIGTERM, which SDL turns into its quit event too,
// follows it.
long BareWindowPresses(GameSession& session, const Library& library, bool repeat, const std::function<void()>& input) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> environment = session.Display().Environment();
  if (!library.dir.empty()) environment.push_back("LD_LIBRARY_PATH=" + library.dir);
  ChildProcess bare({.argv = {BareWindowProgram(), "wait", repeat ? "repeat" : "count"},
                     .environment = environment,
                     .output = fds[1]});
  close(fds[1]);
  std::optional<XWindow> window;
  session.WaitForState("the bare window",
                       [&] { return (window = FindWindowOf(session.Display().Connection(), bare.Pid())).has_value(); });
  session.Focus(*window);
  input();
  SendDeleteWindow(session.Display().Connection(), *window);
  auto status = bare.WaitForExit(3s);
  if (!status) {
    bare.Signal(SIGTERM);
    status = bare.WaitForExit(10s);
  }
  const std::string output = ReadAll(fds[0]);
  close(fds[0]);
  if (!status || status->Code() != 0) throw std::runtime_error("the bare window did not end cleanly");
  long presses = -1;
  if (std::sscanf(output.c_str(), "key presses: %ld", &presses) != 1) {
    throw std::runtime_error("the bare window printed no count: " + output);
  }
  return presses;
}

// Five seconds on one key against the bare SDL window with the same repeat settings, in the
// same X server.
TEST(HeldKeyFigure, FiveSecondsAgainstTheBareWindow) {
  constexpr auto hold = 5000ms;
  GameSession session;
  session.Focus(session.Window());
  ReachPrompt(session);
  Display* x = session.Display().Connection();
  const long bare = BareWindowPresses(session, classic, true, [&] { HoldKey(x, KeycodeOf(x, XK_a), hold); });
  session.Focus(session.Window());
  HoldKey(x, KeycodeOf(x, XK_a), hold);
  session.Type("z");
  const SeenScreen screen =
      session.WaitUntil("the key typed after the hold", [](const SeenScreen& s) { return CountTyped(s, 'z') == 1; });
  RecordProperty("bare_presses", static_cast<int>(bare));
  RecordProperty("game_characters", CountTyped(screen, 'a'));
  RecordProperty("expected_characters", static_cast<int>(TypedByAHold(hold)));
}

class BurstFigure : public testing::TestWithParam<Library> {};

// Bursts beside busy loops, on the game and on the bare window in turn.
TEST_P(BurstFigure, LettersLostBesideBusyLoops) {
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
    const long presses = BareWindowPresses(session, library, false, [&] { TypeBurst(session.Display()); });
    bareLost += static_cast<int>(burst.size()) - static_cast<int>(presses);
  }
  RecordProperty("burst_letters", static_cast<int>(burst.size() * runs));
  RecordProperty("burst_busy_loops", static_cast<int>(busy.Count()));
  RecordProperty("burst_game_lost", gameLost);
  RecordProperty("burst_game_runs_losing", gameRunsLosing);
  RecordProperty("burst_bare_lost", bareLost);
}

INSTANTIATE_TEST_SUITE_P(Libraries, BurstFigure, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

class AroundTheSwitchFigure : public testing::TestWithParam<Library> {};

// Of close requests sent around switches both ways, how many the game lost (it still ran 2 s
// later); and of letters typed between switches, how many never showed.
TEST_P(AroundTheSwitchFigure, LostCloseRequestsAndLetters) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On({1024, 768, 24}, library.dir));
  int lost = 0, runs = 0;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < 2 * std::size(switchPauses); ++i, ++runs) {
      if (runs > 0) session.StartGame();
      ReachPrompt(session);
      if (i % 2 == 1) session.ToggleFullScreen(true);
      AltEnter(session);
      std::this_thread::sleep_for(switchPauses[i / 2]);
      SendDeleteWindow(session.Display().Connection(), session.Window());
      if (session.WaitForExit(2s)) continue;
      ++lost;
      session.Game().Signal(SIGTERM);
      session.WaitForExit(screenTimeout);
    }
  }
  RecordProperty("close_requests_sent", runs);
  RecordProperty("close_requests_lost", lost);

  session.StartGame();
  ReachPrompt(session);
  constexpr int letters = 60;
  for (int i = 0; i < letters; ++i) {
    session.Press({static_cast<unsigned long>(XK_a + i % 26)});
    AltEnter(session);
    std::this_thread::sleep_for(switchPauses[i % std::size(switchPauses)]);
  }
  // Every key was handled once the window sleeps (the compatibility layer takes a while over
  // sixty switches); then back to the window to read the line, if an Alt+Enter was lost as the
  // letters were.
  session.WaitForState(
      "the window, asleep", [&] { return session.WindowAsleep(); }, 60s);
  for (int attempt = 0; attempt < 10 && session.FullScreen(); ++attempt) {
    AltEnter(session);
    try {
      session.WaitForState(
          "the window", [&] { return !session.FullScreen(); }, 2s);
    } catch (const std::runtime_error&) {
    }
  }
  // The line is read once the window sleeps again, the turn is drawn and two reads agree (the
  // frame may come a moment later, and a window just back from full screen may show nothing yet).
  session.WaitForState(
      "the window, asleep", [&] { return session.WindowAsleep(); }, 60s);
  std::string line, last = "?";
  session.WaitUntil("the line drawn", [&](const SeenScreen& screen) {
    line = screen.Run(PromptRow(1), 3, letters);
    return screen.Row(PromptRow(1)).starts_with("> ") && std::exchange(last, line) == line;
  });
  const auto shown = static_cast<int>(line.find_last_not_of(' ') + 1);
  RecordProperty("letters_typed", letters);
  RecordProperty("letters_lost", letters - shown);
  RecordProperty("letters_shown", line.substr(0, static_cast<std::size_t>(shown)));
}

INSTANTIATE_TEST_SUITE_P(Libraries, AroundTheSwitchFigure, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
