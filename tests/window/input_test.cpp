// Keys that must not be lost or made up: a held key's repeats, a key released where the window
// did not see it, type-ahead behind the command that ends the run, the keys that end a key wait
// though they type nothing, and the letters typed with Caps Lock on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

// After gtest, whose names Xlib's macros (None) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "harness/session.h"
#include "sdl_libraries.h"

namespace hollowmerle::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Holds a key down through XTEST for `duration`, as a finger on it would; the server repeats it.
void HoldKey(Display* display, unsigned keycode, std::chrono::milliseconds duration) {
  XTestFakeKeyEvent(display, keycode, True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(duration);
  XTestFakeKeyEvent(display, keycode, False, CurrentTime);
  XSync(display, False);
}

// How many times `letter` stands in the rows from the first turn's prompt on.
int CountTyped(const SeenScreen& screen, char letter) {
  int count = 0;
  for (int row = PromptRow(1); row <= 24; ++row) {
    const std::string text = screen.Row(row);
    count += static_cast<int>(std::count(text.begin(), text.end(), letter));
  }
  return count;
}

// The key presses the bare SDL window counts while a key is held on it for `duration`.
long BareWindowPresses(GameSession& session, std::chrono::milliseconds duration) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  ChildProcess bare({BareWindowProgram(), "wait", "repeat"}, session.Display().Environment(), -1, fds[1]);
  close(fds[1]);
  std::optional<XWindow> window;
  session.WaitForState("the bare window",
                       [&] { return (window = FindWindowOf(session.Display().Connection(), bare.Pid())).has_value(); });
  session.Focus(*window);
  HoldKey(session.Display().Connection(), KeycodeOf(session.Display().Connection(), XK_a), duration);
  std::this_thread::sleep_for(200ms);
  bare.Signal(SIGTERM);  // SDL turns it into its quit event; the window prints its count
  const std::string output = ReadAll(fds[0]);
  close(fds[0]);
  const auto status = bare.WaitForExit(10s);
  if (!status || status->Code() != 0) throw std::runtime_error("the bare window did not end cleanly");
  long presses = -1;
  if (std::sscanf(output.c_str(), "key presses: %ld", &presses) != 1) {
    throw std::runtime_error("the bare window printed no count: " + output);
  }
  return presses;
}

// Starts openbox on the session's display and waits until it manages the windows there.
std::unique_ptr<ChildProcess> StartWindowManager(GameSession& session) {
  auto manager = std::make_unique<ChildProcess>(std::vector<std::string>{OPENBOX_PROGRAM, "--sm-disable"},
                                                session.Display().Environment(), -1, -1, /*quiet=*/true);
  Display* x = session.Display().Connection();
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  session.WaitForState("the window manager", [&] {
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                       &data);
    if (data != nullptr) XFree(data);
    return items == 1 && session.Window() != ParentOf(x, session.Window()) &&
           ParentOf(x, session.Window()) != DefaultRootWindow(x);
  });
  return manager;
}

// The window's repeat of a held key: SDL's default delay and interval.
constexpr auto repeatDelay = 500ms;
constexpr auto repeatInterval = 30ms;
// How much later the window may read a press or a release than the server has it (a busy machine
// keeps it from running for a moment).
constexpr auto readSlack = 12ms;
// How often the window asks the server whether the key it repeats is still down.
constexpr auto heldKeyCheck = 50ms;

// The characters a key held for `held` types: itself, then after the delay once each interval.
long TypedByAHold(Clock::duration held) {
  if (held < repeatDelay) return 1;
  return 2 + static_cast<long>((held - repeatDelay) / repeatInterval);
}

// A key held down for a player's while.
struct Hold {
  char letter;
  std::chrono::milliseconds length;
};

class HeldKeyTest : public testing::TestWithParam<bool> {};

// Held keys type what their time held gives: once, then after the delay once each interval,
// counted from the moment the key went down; with and without a window manager. Each hold ends
// before the next key goes down, whose press comes after the release.
TEST_P(HeldKeyTest, TypesOnceThenOnceEachIntervalAfterTheDelay) {
  const bool managed = GetParam();
  if (managed && std::string(OPENBOX_PROGRAM).empty()) GTEST_SKIP() << "openbox is not installed";
  GameSession session;
  std::unique_ptr<ChildProcess> manager;
  if (managed) manager = StartWindowManager(session);
  session.Focus(session.Window());
  ReachPrompt(session);
  Display* x = session.Display().Connection();
  // Shorter than the delay; just past it; and many intervals past it, each halfway between two repeats.
  const Hold holds[] = {{'a', 300ms}, {'b', 515ms}, {'c', 2015ms}};
  struct Held {
    Clock::duration shortest, longest;
  };
  std::vector<Held> measured;
  for (const Hold& hold : holds) {
    const unsigned code = KeycodeOf(x, XK_a + (hold.letter - 'a'));
    const auto beforePress = Clock::now();
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XSync(x, False);
    const auto pressed = Clock::now();
    std::this_thread::sleep_until(beforePress + hold.length);
    const auto beforeRelease = Clock::now();
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    XSync(x, False);
    measured.push_back({beforeRelease - pressed, Clock::now() - beforePress});
  }
  // A key pressed after the last release shows once every repeat before it was typed.
  session.Type("z");
  const SeenScreen screen =
      session.WaitUntil("the key typed after the holds", [](const SeenScreen& s) { return CountTyped(s, 'z') == 1; });
  for (std::size_t i = 0; i < std::size(holds); ++i) {
    const long typed = CountTyped(screen, holds[i].letter);
    const long fewest = TypedByAHold(measured[i].shortest - readSlack);
    const long most = TypedByAHold(measured[i].longest + readSlack);
    RecordProperty(std::string("typed_") + holds[i].letter, static_cast<int>(typed));
    EXPECT_GE(typed, fewest) << holds[i].letter << " held for " << holds[i].length.count() << " ms";
    EXPECT_LE(typed, most) << holds[i].letter << " held for " << holds[i].length.count() << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, HeldKeyTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

// Five seconds on one key against the bare SDL window with the same repeat settings, in the
// same X server: a figure for bench/run.sh (which runs it), not a test of the suite.
TEST(HeldKeyFigure, DISABLED_FiveSecondsAgainstTheBareWindow) {
  constexpr auto hold = 5000ms;
  GameSession session;
  session.Focus(session.Window());
  ReachPrompt(session);
  const long bare = BareWindowPresses(session, hold);
  session.Focus(session.Window());
  HoldKey(session.Display().Connection(), KeycodeOf(session.Display().Connection(), XK_a), hold);
  session.Type("z");
  const SeenScreen screen =
      session.WaitUntil("the key typed after the hold", [](const SeenScreen& s) { return CountTyped(s, 'z') == 1; });
  RecordProperty("bare_presses", static_cast<int>(bare));
  RecordProperty("game_characters", CountTyped(screen, 'a'));
  RecordProperty("expected_characters", static_cast<int>(TypedByAHold(hold)));
}

// Ways a held key's release goes where the window does not see it.
struct Escape {
  const char* name;
  void (*before)(Display*);  // while the key is held
  void (*after)(Display*);   // once it is released
};

// gtest names a failing case by this.
void PrintTo(const Escape& escape, std::ostream* out) { *out << escape.name; }

const Escape escapes[] = {
    // The keyboard focus goes nowhere (no window manager gives it back); the window loses it.
    {"FocusTakenAway", [](Display* x) { XSetInputFocus(x, None, RevertToNone, CurrentTime); }, [](Display*) {}},
    // Another client grabs the keyboard: SDL hears of the focus going only as a grab, which it ignores.
    {"KeyboardGrabbed",
     [](Display* x) { XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime); },
     [](Display* x) { XUngrabKeyboard(x, CurrentTime); }},
};

class ReleasedElsewhereTest : public testing::TestWithParam<Escape> {};

TEST_P(ReleasedElsewhereTest, TheRepeatStopsAndTheKeyTypesAgainLater) {
  const Escape& escape = GetParam();
  GameSession session;
  ReachPrompt(session);
  Display* x = session.Display().Connection();
  const unsigned a = KeycodeOf(x, XK_a);

  const auto beforePress = Clock::now();
  XTestFakeKeyEvent(x, a, True, CurrentTime);
  XSync(x, False);
  session.WaitUntil("the key repeating", [](const SeenScreen& s) { return CountTyped(s, 'a') >= 3; });
  escape.before(x);
  XSync(x, False);
  XTestFakeKeyEvent(x, a, False, CurrentTime);
  XSync(x, False);
  const auto released = Clock::now();
  escape.after(x);
  XSync(x, False);

  // The player waits a while after letting go, in which a repeat that went on would type ten keys.
  std::this_thread::sleep_until(released + 10 * repeatInterval);
  session.Focus(session.Window());
  session.Type("b");
  const SeenScreen screen =
      session.WaitUntil("the key typed after", [](const SeenScreen& s) { return CountTyped(s, 'b') == 1; });
  // The window asks the server which keys are down at least every 50 ms while it repeats one.
  const int typed = CountTyped(screen, 'a');
  EXPECT_LE(typed, TypedByAHold(released - beforePress + heldKeyCheck + repeatInterval + readSlack))
      << "the key went on repeating after its release";

  // The key is up for the window too: pressed again, it types once more.
  session.Type("ac");
  session.WaitUntil("the key typed again",
                    [&](const SeenScreen& s) { return CountTyped(s, 'a') == typed + 1 && CountTyped(s, 'c') == 1; });
}

INSTANTIATE_TEST_SUITE_P(Escapes, ReleasedElsewhereTest, testing::ValuesIn(escapes),
                         [](const auto& info) { return std::string(info.param.name); });

// With the game stopped, QUIT, Enter and 40 more keys wait in the server; when it goes on, the
// window reads them all at once, and the game may show the end-of-run prompt while the window
// still reports the last of them. None may end the run: the prompt waits for a new key.
TEST(TypeAheadTest, KeysTypedBehindQuitNeverSkipTheEndOfRunPrompt) {
  GameSession session;
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 1) session.StartGame();
    ReachPrompt(session);
    session.Game().Signal(SIGSTOP);
    session.Type(std::string(quitLine) + "\nabcdefghijklmnopqrstuvwxyzabcdefghijklmn");
    session.Game().Signal(SIGCONT);
    std::optional<ExitStatus> early;
    // The window draws the prompt once it has handled every key read with it, and then sleeps.
    session.WaitForState("the end-of-run prompt drawn, or the run's end", [&] {
      if ((early = session.WaitForExit(0ms))) return true;
      try {
        return Shows(session.Look(), QuitRows()) && session.WindowAsleep();
      } catch (const std::runtime_error&) {
        return false;
      }
    });
    ASSERT_FALSE(early) << "a key typed before the end-of-run prompt ended the run: " << early->Describe();
    ASSERT_FALSE(session.WaitForExit(0ms)) << "a key typed before the end-of-run prompt ended the run";
    session.Keys({"space"});
    const auto status = session.WaitForExit(screenTimeout);
    ASSERT_TRUE(status) << "the key pressed at the prompt did not end the run";
    EXPECT_EQ(status->Code(), 0) << status->Describe();
  }
}

// Keys with no character that are neither modifiers nor locks: each is a (0, scan code) key of
// the PC keyboard, so it ends a key wait, and it adds nothing to a typed line.
struct SilentKey {
  const char* name;
  const char* chord;  // as xdotool names it
};

// gtest names a failing case by this.
void PrintTo(const SilentKey& key, std::ostream* out) { *out << key.name; }

class SilentKeyTest : public testing::TestWithParam<SilentKey> {};

TEST_P(SilentKeyTest, EndsTheTitleAndTypesNothing) {
  GameSession session;
  session.WaitForRows("the title", TitleRows());
  session.Keys({GetParam().chord});
  session.WaitForRows("the first turn", TurnRows(1));
  session.Type("a");
  session.WaitForRows("the typed letter", TurnRows(1, "a"));
  session.Keys({GetParam().chord});
  session.Type("b");
  session.WaitForRows("the line without the key", TurnRows(1, "ab"));
}

INSTANTIATE_TEST_SUITE_P(Keys, SilentKeyTest,
                         testing::Values(SilentKey{"Menu", "Menu"}, SilentKey{"PrintScreen", "Print"},
                                         // Num Lock is off on the server, so keypad 5 is KP_Begin.
                                         SilentKey{"Keypad5", "KP_Begin"}),
                         [](const auto& info) { return std::string(info.param.name); });

class CapsLockTest : public testing::TestWithParam<Library> {};

// Caps Lock goes on and off twice, each time a key of its own (the window has classic SDL 1.2
// report it so): the letters typed meanwhile come out in capitals, the others as typed, and
// Caps Lock itself types nothing.
TEST_P(CapsLockTest, LettersTypedWithItOnComeOutInCapitals) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(On({}, library));
  ReachPrompt(session);
  session.Keys({"a", "Caps_Lock", "b", "c", "Caps_Lock", "d", "Caps_Lock", "e", "Caps_Lock", "f"});
  session.WaitForRows("the letters in their case", TurnRows(1, "aBCdEf"));
}

INSTANTIATE_TEST_SUITE_P(Libraries, CapsLockTest, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hollowmerle::e2e
