// The SDL front end under SDL's dummy video driver: keys, pixels and the end of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sdl_hooks.h"
#include "sdl_keysym.h"
#include "tests/support/wait.h"
#include "window/game_window.h"

namespace hollowmerle {
namespace {

struct KeyCase {
  const char* name;
  SDL_keysym keysym;
  std::optional<Key> key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Translate : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Translate, KeyPress) { EXPECT_EQ(TranslateKey(GetParam().keysym), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Keys, Translate,
    ::testing::Values(
        KeyCase{"Letter", Keysym(SDLK_a, 'a'), Key::Char('a')},
        KeyCase{"EAcute", Keysym(SDLK_WORLD_73, 0xE9), Key::Char(130)},
        KeyCase{"UUmlaut", Keysym(SDLK_WORLD_92, 0xFC), Key::Char(129)},
        KeyCase{"NTilde", Keysym(SDLK_WORLD_81, 0xF1), Key::Char(164)},
        KeyCase{"Pound", Keysym(SDLK_3, 0xA3, KMOD_LSHIFT), Key::Char(156)},
        KeyCase{"EuroIsNotInTheCodePage", Keysym(SDLK_e, 0x20AC, KMOD_MODE), std::nullopt},
        KeyCase{"Enter", Keysym(SDLK_RETURN, 13), Key::Char(13)},
        KeyCase{"KeypadEnter", Keysym(SDLK_KP_ENTER, 13), Key::Char(13)},
        KeyCase{"Backspace", Keysym(SDLK_BACKSPACE, 8), Key::Char(8)},
        KeyCase{"Tab", Keysym(SDLK_TAB, 9), Key::Char(9)}, KeyCase{"Escape", Keysym(SDLK_ESCAPE, 27), Key::Char(27)},
        KeyCase{"CtrlLetterWithoutUnicode", Keysym(SDLK_c, 0, KMOD_LCTRL), Key::Char(3)},
        KeyCase{"Up", Keysym(SDLK_UP, 0), Key::Extended(72)}, KeyCase{"Left", Keysym(SDLK_LEFT, 0), Key::Extended(75)},
        KeyCase{"Right", Keysym(SDLK_RIGHT, 0), Key::Extended(77)},
        KeyCase{"Down", Keysym(SDLK_DOWN, 0), Key::Extended(80)},
        KeyCase{"Home", Keysym(SDLK_HOME, 0), Key::Extended(71)},
        KeyCase{"End", Keysym(SDLK_END, 0), Key::Extended(79)},
        KeyCase{"PageUp", Keysym(SDLK_PAGEUP, 0), Key::Extended(73)},
        KeyCase{"PageDown", Keysym(SDLK_PAGEDOWN, 0), Key::Extended(81)},
        KeyCase{"Insert", Keysym(SDLK_INSERT, 0), Key::Extended(82)},
        KeyCase{"DeleteDespiteItsCharacter", Keysym(SDLK_DELETE, 127), Key::Extended(83)},
        KeyCase{"F1", Keysym(SDLK_F1, 0), Key::Extended(59)}, KeyCase{"F10", Keysym(SDLK_F10, 0), Key::Extended(68)},
        KeyCase{"F11", Keysym(SDLK_F11, 0), Key::Extended(133)},
        KeyCase{"F12", Keysym(SDLK_F12, 0), Key::Extended(134)},
        KeyCase{"KeypadArrowWithoutNumLock", Keysym(SDLK_KP8, 0), Key::Extended(72)},
        KeyCase{"KeypadDigitWithNumLock", Keysym(SDLK_KP8, '8', KMOD_NUM), Key::Char('8')},
        KeyCase{"Keypad5WithoutNumLock", Keysym(SDLK_KP5, 0), Key::Extended(76)},
        KeyCase{"Keypad5WithNumLock", Keysym(SDLK_KP5, '5', KMOD_NUM), Key::Char('5')},
        KeyCase{"PrintScreen", Keysym(SDLK_PRINT, 0), Key::Extended(55)},
        KeyCase{"Menu", Keysym(SDLK_MENU, 0), Key::Extended(93)},
        KeyCase{"ShiftAlone", Keysym(SDLK_LSHIFT, 0, KMOD_LSHIFT), std::nullopt},
        KeyCase{"CapsLockAlone", Keysym(SDLK_CAPSLOCK, 0), std::nullopt},
        // Caps Lock on: the letter's character is the server's capital; Ctrl and Alt name the key as without it.
        KeyCase{"LetterWithCapsLock", Keysym(SDLK_a, 'A', KMOD_CAPS), Key::Char('A')},
        KeyCase{"CtrlLetterWithCapsLock", Keysym(SDLK_c, 3, static_cast<SDLMod>(KMOD_LCTRL | KMOD_CAPS)), Key::Char(3)},
        KeyCase{"AltLetterWithCapsLock", Keysym(SDLK_x, 'X', static_cast<SDLMod>(KMOD_LALT | KMOD_CAPS)),
                Key::Extended(45)},
        KeyCase{"AltGrAlone", Keysym(SDLK_MODE, 0), std::nullopt},
        // Alt and a letter or digit: the PC console's extended key of its place, in either case.
        KeyCase{"AltX", Keysym(SDLK_x, 'x', KMOD_LALT), Key::Extended(45)},
        KeyCase{"AltShiftX", Keysym(SDLK_x, 'X', static_cast<SDLMod>(KMOD_LALT | KMOD_LSHIFT)), Key::Extended(45)},
        KeyCase{"RightAltQWithoutCharacter", Keysym(SDLK_q, 0, KMOD_RALT), Key::Extended(16)},
        KeyCase{"Alt1", Keysym(SDLK_1, '1', KMOD_LALT), Key::Extended(120)},
        KeyCase{"AltCommaIsNoKey", Keysym(SDLK_COMMA, ',', KMOD_LALT), std::nullopt},
        KeyCase{"AltGrLetterTypesItsCharacter", Keysym(SDLK_e, 0xE9, KMOD_MODE), Key::Char(130)},
        KeyCase{"AltUpStaysUp", Keysym(SDLK_UP, 0, KMOD_LALT), Key::Extended(72)},
        KeyCase{"DeadKeyAlone", Keysym(SDLK_WORLD_0, 0), std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct ActionCase {
  const char* name;
  SDL_keysym keysym;
  std::optional<FrontEndAction> action;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class WindowAction : public ::testing::TestWithParam<ActionCase> {};

TEST_P(WindowAction, IsTheConsolesOwn) { EXPECT_EQ(WindowActionOf(GetParam().keysym), GetParam().action); }

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowAction,
    ::testing::Values(ActionCase{"AltEnter", Keysym(SDLK_RETURN, '\r', KMOD_LALT), FrontEndAction::ToggleFullScreen},
                      ActionCase{"AltKeypadEnter", Keysym(SDLK_KP_ENTER, '\r', KMOD_RALT),
                                 FrontEndAction::ToggleFullScreen},
                      ActionCase{"Enter", Keysym(SDLK_RETURN, '\r'), std::nullopt},
                      ActionCase{"CtrlEnter", Keysym(SDLK_RETURN, '\r', KMOD_LCTRL), std::nullopt},
                      ActionCase{"Pause", Keysym(SDLK_PAUSE, 0), FrontEndAction::Pause},
                      ActionCase{"AltPause", Keysym(SDLK_PAUSE, 0, KMOD_LALT), FrontEndAction::Pause},
                      ActionCase{"CtrlPause", Keysym(SDLK_PAUSE, 0, KMOD_RCTRL), FrontEndAction::EndRun},
                      ActionCase{"Break", Keysym(SDLK_BREAK, 0), FrontEndAction::EndRun},
                      ActionCase{"Letter", Keysym(SDLK_a, 'a', KMOD_LALT), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A window opened on SDL's dummy driver and driven on the test's thread alone.
class DummyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    window = GameWindow::Open(console, error);
    ASSERT_TRUE(window) << error;
  }

  void PushKey(SDLKey sym, Uint16 unicode, SDLMod mod = KMOD_NONE, bool pressed = true) {
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym = Keysym(sym, unicode, mod);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
  }

  // Plays a game that takes `count` keys, driving the window on this thread until it has them:
  // the window passes a key on only while the game waits for one.
  std::vector<std::string> KeysTheGameTakes(std::size_t count) {
    std::vector<std::string> taken;
    std::thread game([&] {
      PlayGame(console, [&](Console& c) {
        while (taken.size() < count) {
          if (std::string key = c.PollKey(); !key.empty()) taken.push_back(key);
        }
      });
    });
    test::PollUntil(
        [&] {
          if (console.Finished()) return true;
          window->HandleEvents();
          return false;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    console.Close();
    game.join();
    return taken;
  }

  Console console;
  std::unique_ptr<GameWindow> window;
};

TEST_F(DummyWindow, OpensAt640By400With32BitPixels) {
  EXPECT_EQ(window->Surface()->w, 640);
  EXPECT_EQ(window->Surface()->h, 400);
  EXPECT_EQ(window->Surface()->format->BitsPerPixel, 32);
  char* title = nullptr;
  SDL_WM_GetCaption(&title, nullptr);
  EXPECT_STREQ(title, "Untitled");
}

TEST_F(DummyWindow, PushedKeyEventsReachTheGame) {
  PushKey(SDLK_WORLD_73, 0xE9);
  PushKey(SDLK_LSHIFT, 0, KMOD_LSHIFT);
  PushKey(SDLK_UP, 0);
  PushKey(SDLK_RETURN, 13, KMOD_LALT);  // switches the screen mode instead
  PushKey(SDLK_q, 'q');
  EXPECT_EQ(KeysTheGameTakes(3), (std::vector<std::string>{"\x82", std::string({'\0', 72}), "q"}));
  EXPECT_FALSE(window->CloseRequested());
}

TEST_F(DummyWindow, PauseSwallowsTheNextKey) {
  PushKey(SDLK_a, 'a');
  PushKey(SDLK_PAUSE, 0);
  PushKey(SDLK_b, 'b');
  PushKey(SDLK_c, 'c');
  EXPECT_EQ(KeysTheGameTakes(2), (std::vector<std::string>{"a", "c"}));
}

// A listener beside the window that takes the presses of some keys for itself, and hears of every press and release.
class TakingHook final : public WindowHook {
 public:
  explicit TakingHook(std::vector<SDLKey> keys) : taken(std::move(keys)) {}
  bool OnKey(const SDL_keysym& keysym, bool pressed) override {
    heard.push_back((pressed ? "+" : "-") + std::to_string(keysym.sym));
    return pressed && std::find(taken.begin(), taken.end(), keysym.sym) != taken.end();
  }
  void OnFocus(bool) override {}
  void OnActivated(bool) override {}
  void OnConsoleEvent(const ConsoleEvent&) override {}

  std::vector<SDLKey> taken;
  std::vector<std::string> heard;
};

// A key the listener takes is the window's no more: a letter types nothing, Pause does not pause
// (so the key after it is not swallowed), Ctrl+Break does not end the run. The listener is asked
// about every press and release, in order, before the window acts.
TEST_F(DummyWindow, AKeyTheHookTakesIsTheWindowsNoMore) {
  TakingHook hook({SDLK_x, SDLK_PAUSE, SDLK_BREAK});
  window->SetHook(&hook);
  PushKey(SDLK_x, 'x');
  PushKey(SDLK_x, 0, KMOD_NONE, false);
  PushKey(SDLK_PAUSE, 0);
  PushKey(SDLK_BREAK, 0, KMOD_LCTRL);
  PushKey(SDLK_a, 'a');
  PushKey(SDLK_a, 0, KMOD_NONE, false);
  EXPECT_EQ(KeysTheGameTakes(1), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(window->CloseRequested());
  const auto key = [](const char* sign, SDLKey sym) { return sign + std::to_string(sym); };
  EXPECT_EQ(hook.heard, (std::vector<std::string>{key("+", SDLK_x), key("-", SDLK_x), key("+", SDLK_PAUSE),
                                                  key("+", SDLK_BREAK), key("+", SDLK_a), key("-", SDLK_a)}));
}

// The window keeps no keys of its own: each key goes to the console as it is read, whether
// the game waits or not, and a key that finds the queue full is dropped, as a keyboard's is.
TEST_F(DummyWindow, KeysGoToTheConsoleAsReadAndAFullQueueDropsTheRest) {
  const std::string letters = "abcdefghijklmnopqrst";
  for (char letter : letters) PushKey(static_cast<SDLKey>(SDLK_a + (letter - 'a')), static_cast<Uint16>(letter));
  window->HandleEvents();
  EXPECT_EQ(console.QueuedKeys(), keyQueueCapacity);
  EXPECT_EQ(console.HeldKeys(), 0u) << "the window's keys were held as a stream's";
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < keyQueueCapacity; ++i) expected.push_back(std::string(1, letters[i]));
  EXPECT_EQ(KeysTheGameTakes(keyQueueCapacity), expected);
}

TEST_F(DummyWindow, NoEventAsksToClose) {
  PushKey(SDLK_PAUSE, 0);
  PushKey(SDLK_c, 'c', KMOD_LCTRL);
  window->HandleEvents();
  EXPECT_FALSE(window->CloseRequested());
}

// An event that ends the run, as SDL reports it.
struct CloseCase {
  const char* name;
  SDL_Event event;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// A key press as SDL reports it.
SDL_Event KeyDown(SDLKey sym, SDLMod mod) {
  SDL_Event event{};
  event.type = event.key.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym = Keysym(sym, 0, mod);
  return event;
}

// The event SDL sends when the window is asked to close.
SDL_Event Quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

class CloseEvent : public DummyWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseEvent, AsksToClose) {
  SDL_Event event = GetParam().event;
  ASSERT_EQ(SDL_PushEvent(&event), 0);
  window->HandleEvents();
  EXPECT_TRUE(window->CloseRequested());
}

INSTANTIATE_TEST_SUITE_P(Events, CloseEvent,
                         ::testing::Values(
                             // What SDL reports for Ctrl+Pause under X: the key Pause, with Ctrl held.
                             CloseCase{"CtrlPauseWithLeftCtrl", KeyDown(SDLK_PAUSE, KMOD_LCTRL)},
                             CloseCase{"CtrlPauseWithRightCtrl", KeyDown(SDLK_PAUSE, KMOD_RCTRL)},
                             CloseCase{"Break", KeyDown(SDLK_BREAK, KMOD_NONE)},
                             // What a window manager's close button leads to.
                             CloseCase{"QuitEvent", Quit()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys still in SDL's queue when the end-of-run prompt appears were pressed before it: the
// prompt waits for a key pressed after.
TEST_F(DummyWindow, TheEndOfRunPromptDropsKeysPendingWhenItAppears) {
  PushKey(SDLK_q, 'q');
  PushKey(SDLK_RETURN, 13);
  std::thread game([this] { PlayGame(console, [](Console& c) { c.EndProgram(); }); });
  ASSERT_TRUE(console.WaitUntilWaiting(std::chrono::seconds(10)));
  window->HandleEvents();
  EXPECT_FALSE(console.Finished()) << "a key pressed before the prompt ended the run";
  PushKey(SDLK_SPACE, ' ');
  window->HandleEvents();
  game.join();
  EXPECT_TRUE(console.Finished());
}

// A key the window read before the end-of-run prompt showed, but reports after it, was pressed
// before the prompt: it does not end the run.
TEST_F(DummyWindow, AKeyReadBeforeTheEndOfRunPromptIsDroppedThoughReportedAfter) {
  std::thread game([this] {
    PlayGame(console, [](Console& c) {
      c.ReadLine();
      c.EndProgram();
    });
  });
  ASSERT_TRUE(console.WaitUntilWaiting(std::chrono::seconds(10)));
  PushKey(SDLK_RETURN, 13);
  PushKey(SDLK_x, 'x');
  // The window hands Enter on and takes x from SDL's queue; before it reports x, the game takes
  // Enter and shows the prompt.
  const PromptCount before = console.PromptsShown();
  sdl_hooks::onEventTaken = [&](const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN || event.key.keysym.sym != SDLK_x) return;
    test::PollUntil([&] { return console.PromptsShown() != before; }, std::chrono::seconds(10),
                    std::chrono::milliseconds(0));
  };
  window->HandleEvents();
  sdl_hooks::onEventTaken = nullptr;
  ASSERT_NE(console.PromptsShown(), before) << "the prompt never showed";
  ASSERT_TRUE(console.WaitUntilWaiting(std::chrono::seconds(10)));
  EXPECT_FALSE(console.Finished()) << "a key read before the prompt ended the run";
  window->HandleEvents();  // the window hears of the prompt
  PushKey(SDLK_SPACE, ' ');
  window->HandleEvents();
  EXPECT_TRUE(
      test::PollUntil([&] { return console.Finished(); }, std::chrono::seconds(10), std::chrono::milliseconds(0)))
      << "the key pressed at the prompt did not end the run";
  console.Close();
  game.join();
}

// The window reads the system's events only in a batch, once it noted the prompts shown: its sleep
// looks at what is queued already and leaves the rest to the next batch. A key read in the
// sleep would count as pressed after a prompt that showed before the next batch.
TEST_F(DummyWindow, TheSleepReadsNoEventsOfItsOwn) {
  PushKey(SDLK_a, 'a');
  sdl_hooks::pumpCalls = 0;
  window->Wait();  // returns at once: a key is queued
  EXPECT_EQ(sdl_hooks::pumpCalls, 0) << "the sleep read events before the next batch";
  window->HandleEvents();
  EXPECT_EQ(console.QueuedKeys(), 1u);
}

// Alt+Enter when SDL refuses the full screen and then the window it had: no window is left, the
// run ends, and nothing later in the same batch of events is acted on (the surface is gone).
TEST(DummyWindowModes, AModeRefusedTwiceEndsTheRunAndLeavesTheRestOfTheBatch) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  sdl_hooks::desktopWidth = 1280;
  sdl_hooks::desktopHeight = 800;
  Console console;
  std::string error;
  auto window = GameWindow::Open(console, error);
  sdl_hooks::desktopWidth = sdl_hooks::desktopHeight = 0;
  ASSERT_TRUE(window) << error;
  for (const SDL_Event& event :
       {KeyDown(SDLK_RETURN, KMOD_LALT), KeyDown(SDLK_a, KMOD_NONE), KeyDown(SDLK_RETURN, KMOD_LALT)}) {
    SDL_Event copy = event;
    if (copy.key.keysym.sym == SDLK_a) copy.key.keysym.unicode = 'a';
    ASSERT_EQ(SDL_PushEvent(&copy), 0);
  }
  sdl_hooks::modeCalls = 0;
  sdl_hooks::failingModes = 2;
  window->HandleEvents();
  sdl_hooks::failingModes = 0;
  EXPECT_TRUE(window->CloseRequested());
  EXPECT_EQ(sdl_hooks::modeCalls, 2) << "a mode was asked for after the run was closing";
  EXPECT_EQ(console.QueuedKeys(), 0u) << "a key was reported after the run was closing";
}

// Alt+Enter at the prompt when SDL refuses the full screen and then the window it had: the run
// ends with status 1 and SDL's reason, not as a close.
TEST(RunInWindow, AModeRefusedTwiceEndsTheRunWithStatus1AndSDLsReason) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  sdl_hooks::desktopWidth = 1280;
  sdl_hooks::desktopHeight = 800;
  sdl_hooks::failingModes = 0;
  testing::internal::CaptureStderr();
  const int status = RunInWindow([](Console& console) {
    sdl_hooks::failingModes = 2;
    SDL_Event altEnter = KeyDown(SDLK_RETURN, KMOD_LALT);
    SDL_PushEvent(&altEnter);
    console.ReadLine();
  });
  const std::string error = testing::internal::GetCapturedStderr();
  sdl_hooks::desktopWidth = sdl_hooks::desktopHeight = 0;
  sdl_hooks::failingModes = 0;
  EXPECT_EQ(status, 1);
  EXPECT_EQ(error, "hollowmerle: cannot set the video mode: the mode is refused\n");
}

TEST_F(DummyWindow, SurfacePixelsAreTheCellsInPaletteAndFont) {
  console.SetColor(0, 2);
  console.ClearScreen();
  console.PrintText("Hollowmerle \x82\x81\xA4\x9C\xDB", true);
  console.SetColor(15, 1);
  console.PrintText("> ", false);
  ASSERT_TRUE(window->Draw());
  SDL_Surface* surface = window->Surface();
  const Screen screen = console.ScreenCopy();
  ASSERT_EQ(SDL_LockSurface(surface), 0);
  int mismatches = 0;
  for (int y = 0; y < 400; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < 640; ++x) {
      const Cell cell = screen.At(y / 16, x / 8);
      const bool lit = vgaFont[cell.character][y % 16] & (0x80 >> (x % 8));
      const std::uint32_t rgb = cgaPalette[lit ? cell.foreground : cell.background];
      Uint8 r, g, b;
      SDL_GetRGB(row[x], surface->format, &r, &g, &b);
      if (static_cast<std::uint32_t>(r << 16 | g << 8 | b) != rgb && ++mismatches <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  SDL_UnlockSurface(surface);
  EXPECT_EQ(mismatches, 0);
}

TEST(RunInWindow, QuitEventAtThePromptEndsTheRunWithStatus0) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  bool returned = false;
  const int status = RunInWindow([&](Console& console) {
    console.PrintText("> ", false);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    console.ReadLine();
    returned = true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(returned);
}

TEST(RunInWindow, EndOfRunClosesTheWindowWithStatus0) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const int status = RunInWindow([](Console& console) {
    // Presses a key every 10 ms once the end-of-run prompt waits (the window drops keys it finds
    // pending when the prompt appears, so the first may go); stopped and joined as the run unwinds.
    const std::jthread presser([&console](const std::stop_token& stop) {
      console.WaitUntilWaiting(std::chrono::seconds(10));
      while (!stop.stop_requested()) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_SPACE;
        key.key.keysym.unicode = ' ';
        SDL_PushEvent(&key);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    console.EndProgram();
  });
  EXPECT_EQ(status, 0);
}

// At a key wait the game's thread sleeps until the key: a player who takes his time costs no
// wake-ups, so every poll of the wait returns the key.
TEST(RunInWindow, AKeyWaitSleepsUntilTheKey) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  int emptyPolls = 0;
  std::string key;
  const int status = RunInWindow([&](Console& console) {
    // The player takes his time, longer than three of PollKey's waits: that pause is what is tested.
    // The presser stops as the run unwinds.
    const std::jthread presser([&console](const std::stop_token& stop) {
      console.WaitUntilWaiting(std::chrono::seconds(10));
      std::this_thread::sleep_for(3 * Console::pollWait);
      if (stop.stop_requested()) return;
      SDL_Event press{};
      press.type = SDL_KEYDOWN;
      press.key.keysym.sym = SDLK_k;
      press.key.keysym.unicode = 'k';
      SDL_PushEvent(&press);
    });
    while ((key = console.PollKey()).empty()) ++emptyPolls;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(key, "k");
  EXPECT_EQ(emptyPolls, 0) << "the game's thread woke before the key came";
}

TEST(RunInWindow, NoDisplayMeansStatus1AndAReason) {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("DISPLAY");
  testing::internal::CaptureStderr();
  const int status = RunInWindow([](Console&) { ADD_FAILURE() << "the game must not start"; });
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(error.starts_with("hollowmerle: cannot open the window: ")) << error;
}

// With no video driver chosen, SDL would fall back from X11 to drivers that draw in the
// terminal or on the framebuffer; none of them is a window, so the game says so and stops.
TEST(RunInWindowDeathTest, NoDisplayAndNoChosenDriverMeansStatus1AndAReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        unsetenv("TERM");
        std::exit(RunInWindow([](Console&) {}));
      },
      ::testing::ExitedWithCode(1), "^hollowmerle: cannot open the window: ");
}

}  // namespace
}  // namespace hollowmerle
