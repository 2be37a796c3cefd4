// Nothing is lost at a change of video mode: a close request, Ctrl+Break or a key that comes
// while the window switches to full screen or back, or while it takes a new size, is acted on
// once; on classic SDL 1.2 and on the compatibility layer over SDL 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

// After gtest, whose names Xlib's macros (None) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <filesystem>
#include <thread>

#include "harness/session.h"
#include "player.h"
#include "sdl_libraries.h"

namespace hollowmerle::e2e {
namespace {

const Library libraries[] = {classic, compat};

// A change of video mode, and how a player brings it about.
struct Switch {
  const char* name;
  int sendFrom;  // the SDL_SetVideoMode call that sends, counting the one that opened the window
  void (*cause)(GameSession&);
  void (*restore)(GameSession&);  // back to the 640x400 window, whose screen the test reads
  const char* typed;              // the letters typed by the changes, one each
};

// Puts the pointer at a place of the screen.
void MovePointer(GameSession& session, int x, int y) {
  const CommandResult moved = RunXTool({XDOTOOL_PROGRAM, "mousemove", "--sync", std::to_string(x), std::to_string(y)},
                                       session.Display().Environment());
  if (moved.status.Code() != 0) throw std::runtime_error("xdotool mousemove: " + moved.status.Describe());
}

// Gives the game's window a new size, as a window manager does.
void Resize(GameSession& session, int width, int height) {
  const CommandResult result = RunCommand({.argv = {XDOTOOL_PROGRAM, "windowsize", std::to_string(session.Window()),
                                                    std::to_string(width), std::to_string(height)},
                                           .environment = session.Display().Environment()});
  if (result.status.Code() != 0) throw std::runtime_error("xdotool windowsize: " + result.status.Describe());
}

const Switch switches[] = {
    // Back with Alt let go at once: a letter typed while Alt is still down is Alt and the letter.
    {"ToFullScreen", 2, AltEnter,
     [](GameSession& s) {
       AltEnter(s);
       s.WaitForState("the window", [&] { return !s.FullScreen(); });
     },
     "ab"},
    {"ToWindow", 3,
     [](GameSession& s) {
       s.ToggleFullScreen(true);
       AltEnter(s);
     },
     [](GameSession& s) { s.WaitForState("the window", [&] { return !s.FullScreen(); }); }, "a"},
    // The screen is read back at 640x400 alone, so a key typed during a resize is not looked for.
    {"Resize", 2, [](GameSession& s) { Resize(s, 800, 500); }, nullptr, ""},
};

// What comes during the change.
struct Sent {
  const char* name;
  const char* send;  // what the preloaded mode counter sends
  bool endsTheRun;
};

const Sent sents[] = {{"CloseRequest", "close", true}, {"CtrlBreak", "break", true}, {"Key", "letters", false}};

// gtest names a failing case by these.
void PrintTo(const Switch& change, std::ostream* out) { *out << change.name; }
void PrintTo(const Sent& sent, std::ostream* out) { *out << sent.name; }

class DuringTheChangeTest : public testing::TestWithParam<std::tuple<Library, Switch, Sent>> {};

// Sent from inside SDL_SetVideoMode, before SDL's own work (classic SDL 1.2 ends it by throwing
// away the events Xlib has queued): a close request or Ctrl+Break ends the run, a key types once.
TEST_P(DuringTheChangeTest, IsActedOnOnce) {
  const auto& [library, change, sent] = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(
      SessionOptions::On({1024, 768, 24}, library.dir)
          .WithEnvironment({"LD_PRELOAD=" MODE_COUNTER_LIBRARY, std::string("HOLLOWMERLE_MODE_SEND=") + sent.send,
                            "HOLLOWMERLE_MODE_SEND_FROM=" + std::to_string(change.sendFrom)}));
  ReachPrompt(session);
  change.cause(session);
  if (sent.endsTheRun) {
    const auto status = session.WaitForExit(screenTimeout);
    ASSERT_TRUE(status) << "the game still runs: what came during the change was lost";
    EXPECT_EQ(status->Code(), 0) << status->Describe();
    return;
  }
  if (change.restore == nullptr) GTEST_SKIP() << "the screen is read back at 640x400 alone";
  change.restore(session);
  session.WaitForRows("the keys typed during the changes", TurnRows(1, change.typed));
  session.Type("z");
  session.WaitForRows("the key typed after them, and each of them once", TurnRows(1, std::string(change.typed) + "z"));
}

INSTANTIATE_TEST_SUITE_P(Everything, DuringTheChangeTest,
                         testing::Combine(testing::ValuesIn(libraries), testing::ValuesIn(switches),
                                          testing::ValuesIn(sents)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
                                  std::get<2>(info.param).name;
                         });

class AroundTheSwitchTest : public testing::TestWithParam<Library> {};

// A letter, Alt+Enter and a pause, sixty times over: every letter is typed once, in order, and
// the window ends where sixty switches leave it. Over the compatibility layer the switches fall
// behind, and SDL reads more events while it changes the mode than its own queue holds.
TEST_P(AroundTheSwitchTest, EveryLetterTypesOnce) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On({1024, 768, 24}, library.dir));
  ReachPrompt(session);
  std::string typed;
  for (int i = 0; i < 60; ++i) {
    typed += static_cast<char>('a' + i % 26);
    session.Press({static_cast<unsigned long>(XK_a + i % 26)});
    AltEnter(session);
    std::this_thread::sleep_for(switchPauses[i % std::size(switchPauses)]);
  }
  session.WaitForState(
      "the window, asleep after sixty switches", [&] { return session.WindowAsleep(); }, 60s);
  session.WaitForState("the window after sixty switches", [&] { return !session.FullScreen(); });
  session.WaitForRows("every letter once", TurnRows(1, typed));
}

// Alt+Enter, a pause and the window manager's close request: the run ends, whichever way the
// switch goes and wherever in it the request comes.
TEST_P(AroundTheSwitchTest, ACloseRequestEndsTheRun) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On({1024, 768, 24}, library.dir));
  for (std::size_t i = 0; i < 2 * std::size(switchPauses); ++i) {
    const bool toWindow = i % 2 == 1;
    SCOPED_TRACE(std::string(toWindow ? "to the window" : "to full screen") + ", close " +
                 std::to_string(switchPauses[i / 2].count()) + " ms after Alt+Enter");
    if (i > 0) session.StartGame();
    ReachPrompt(session);
    if (toWindow) session.ToggleFullScreen(true);
    AltEnter(session);
    std::this_thread::sleep_for(switchPauses[i / 2]);
    SendDeleteWindow(session.Display().Connection(), session.Window());
    const auto status = session.WaitForExit(screenTimeout);
    ASSERT_TRUE(status) << "the close request was lost";
    EXPECT_EQ(status->Code(), 0) << status->Describe();
  }
}

// Started in full screen and asked to close the moment its window shows, the game ends.
TEST_P(AroundTheSwitchTest, ACloseRequestAsTheFullScreenOpensEndsTheRun) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On({1024, 768, 24}, library.dir).WithArguments({"--fullscreen"}).WithoutFocus());
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 1) session.StartGame();
    SendDeleteWindow(session.Display().Connection(), session.Window());
    const auto status = session.WaitForExit(screenTimeout);
    ASSERT_TRUE(status) << "the close request was lost";
    EXPECT_EQ(status->Code(), 0) << status->Describe();
  }
}

class UnderAWindowManagerTest : public testing::TestWithParam<Library> {};

// Under a window manager, on a screen larger than the window, ten letters each followed at once
// by Alt+Enter, typed by one xdotool, five runs over: every letter is typed once, in order, and
// the ten switches leave the window. The pointer lies off the window and on the full screen, so
// each switch to full screen brings it into the game's window while keys are still on their way.
TEST_P(UnderAWindowManagerTest, EveryLetterBetweenQuickSwitchesTypesOnce) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  if (std::string_view(OPENBOX_PROGRAM).empty()) GTEST_SKIP() << "openbox is not installed";
  GameSession session(SessionOptions::On({1920, 1080, 24}, library.dir).WithWindowManager());
  std::vector<std::string> chords;
  std::string typed;
  for (char letter = 'a'; letter < 'a' + 10; ++letter) {
    typed += letter;
    chords.insert(chords.end(), {std::string(1, letter), "alt+Return"});
  }
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 1) session.StartGame();
    ReachPrompt(session);
    MovePointer(session, 1900, 1060);
    std::vector<std::string> argv = {XDOTOOL_PROGRAM, "key", "--delay", "0"};
    argv.insert(argv.end(), chords.begin(), chords.end());
    const CommandResult sent = RunXTool(argv, session.Display().Environment());
    ASSERT_EQ(sent.status.Code(), 0) << "xdotool key: " << sent.status.Describe();
    session.WaitForState(
        "the window, asleep after ten switches", [&] { return session.WindowAsleep(); }, 30s);
    session.WaitForState("the window after ten switches", [&] { return !session.FullScreen(); });
    session.WaitForRows("every letter once", TurnRows(1, typed));
    session.Game().Signal(SIGTERM);
    ASSERT_TRUE(session.WaitForExit(10s)) << "the game did not end on SIGTERM";
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, UnderAWindowManagerTest, testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.name); });

// Presses `modifier`, moves the pointer to (x, y), presses `key` and lets both go, sent at once.
void ChordWithThePointerMoving(Display* display, unsigned long modifier, unsigned long key, int x, int y) {
  const unsigned first = KeycodeOf(display, modifier), second = KeycodeOf(display, key);
  XTestFakeKeyEvent(display, first, True, CurrentTime);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeKeyEvent(display, second, True, CurrentTime);
  XTestFakeKeyEvent(display, second, False, CurrentTime);
  XTestFakeKeyEvent(display, first, False, CurrentTime);
  XSync(display, False);
}

class PointerMidChordTest : public testing::TestWithParam<Library> {};

// Alt goes down, the pointer comes into the window, Enter goes down, and both go up, all before
// the game reads any of it: still Alt+Enter, which switches to full screen and types nothing.
// (The server tells a window the pointer entered with the keys held at that moment; SDL 2 took
// the keys held at the moment it read that, when Alt was up already, and Enter came alone.)
TEST_P(PointerMidChordTest, AltEnterStaysAChord) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On({1024, 768, 24}, library.dir));
  ReachPrompt(session);
  session.Type("ab");
  session.WaitForRows("the typed line", TurnRows(1, "ab"));
  MovePointer(session, 1000, 740);
  session.Game().Signal(SIGSTOP);
  const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
  ChordWithThePointerMoving(session.Display().Connection(), XK_Alt_L, XK_Return, facts.x + 100, facts.y + 100);
  session.Game().Signal(SIGCONT);
  session.WaitForState("the full screen", [&] { return session.FullScreen(); });
  session.ToggleFullScreen(false);
  session.Type("c");
  session.WaitForRows("the line, not taken", TurnRows(1, "abc"));
}

INSTANTIATE_TEST_SUITE_P(Libraries, PointerMidChordTest, testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Libraries, AroundTheSwitchTest, testing::ValuesIn(libraries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
