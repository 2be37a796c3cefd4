// One test's private X server with the real game running in it: typing at the game as a player
// does, and waiting for what the window shows.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness/decode.h"
#include "harness/game_screens.h"
#include "harness/x_server.h"

namespace hollowmerle::e2e {

using namespace std::chrono_literals;

// How long a screen may take to show up: generous, for loaded machines; a passing test never waits it out.
inline constexpr std::chrono::milliseconds screenTimeout = 15s;

// The built game, and the bare SDL window the benchmarks measure it against.
std::string GameProgram();
std::string BareWindowProgram();

// How a session sets up its X server and runs the game.
struct SessionOptions {
  std::string layout;                               // a keyboard layout for setxkbmap; empty for Xvfb's own
  ScreenGeometry screen;                            // the X server's screen
  std::vector<std::string> arguments;               // the game's command line
  std::vector<std::string> environment;             // NAME=value entries added to the game's environment
  std::string sdlLibraryDir;                        // where the game loads libSDL-1.2.so.0 from; empty for the system's
  bool focus = true;                                // give the game's window the keyboard focus once it shows
  bool windowManager = false;                       // run openbox on the X server before the game
  std::function<void(VirtualDisplay&)> beforeGame;  // runs once the X server is up, before the game starts

  // A screen and an SDL library; the rest as above, changed by the With... calls.
  static SessionOptions On(ScreenGeometry screen, std::string sdlLibraryDir = "") {
    SessionOptions options;
    options.screen = screen;
    options.sdlLibraryDir = std::move(sdlLibraryDir);
    return options;
  }
  SessionOptions WithLayout(std::string value) && {
    layout = std::move(value);
    return std::move(*this);
  }
  SessionOptions WithArguments(std::vector<std::string> value) && {
    arguments = std::move(value);
    return std::move(*this);
  }
  SessionOptions WithEnvironment(std::vector<std::string> value) && {
    environment = std::move(value);
    return std::move(*this);
  }
  SessionOptions WithoutFocus() && {
    focus = false;
    return std::move(*this);
  }
  SessionOptions WithWindowManager() && {
    windowManager = true;
    return std::move(*this);
  }
  SessionOptions BeforeGame(std::function<void(VirtualDisplay&)> value) && {
    beforeGame = std::move(value);
    return std::move(*this);
  }
};

class GameSession {
 public:
  // Starts Xvfb with a screen `depth` bits deep; with a layout, sets that keyboard layout on it;
  // then starts the game.
  explicit GameSession(std::string layout = "", int depth = 24);
  explicit GameSession(SessionOptions options);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Starts the game (again, once the last run ended), finds its window and gives it the keyboard focus.
  void StartGame();
  // The same with another command line.
  void StartGame(const std::vector<std::string>& arguments);
  ChildProcess& Game() { return *game; }
  VirtualDisplay& Display() { return display; }
  // The game's window; looked for again when SDL replaced it (SDL 2 may, on a change of mode).
  XWindow Window() const;
  // Whether the game shows full screen: SDL's drawing window sits in a window of the whole
  // screen's size, not in the game's window, or the game's window covers the whole screen.
  bool FullScreen() const;
  // The whole screen as xwd dumps the root window.
  Capture GrabScreen() const;

  // The window as xwd dumps it, and read back into cells.
  Capture Grab() const;
  SeenScreen Look() const { return SeenScreen(Grab()); }

  // Reads the window until it satisfies `done`; throws, with the last screen, after `timeout`.
  SeenScreen WaitUntil(std::string_view what, const std::function<bool(const SeenScreen&)>& done,
                       std::chrono::milliseconds timeout = screenTimeout) const;
  // Waits until the screen shows exactly these rows, black on green.
  SeenScreen WaitForRows(std::string_view what, const Rows& expected) const;
  // Waits until some X property holds (a window state, not the screen's content).
  void WaitForState(std::string_view what, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = screenTimeout) const;

  // Gives a window the keyboard focus; returns once the server has it there.
  void Focus(XWindow window) const;

  // Presses keys with xdotool, one chord (e.g. "shift+a", "Return", "108+24") after the other.
  void Keys(const std::vector<std::string>& chords) const;
  // Types text with xdotool. The game queues at most 15 keys it has not taken yet, so callers
  // keep each text short or wait for its echo before typing on.
  void Type(std::string_view text) const;
  // Presses a chord of keysyms through this process's own XTEST requests, sent at once.
  void Press(const std::vector<unsigned long>& keysyms) const;

  // What the test knows of the game's state besides its screen, for failure messages.
  std::string State() const;

  // Alt+Enter, waiting until the window shows full screen (or not) as asked.
  void ToggleFullScreen(bool expectFullScreen) const;

  // True while the window's thread sleeps in its own wait for events (poll on its three
  // descriptors), with every event that came before handled and the frame drawn.
  bool WindowAsleep() const;
  // The same, with nothing due for a second or more: no frame, blink, resize or repeat to come.
  bool WindowIdle() const;

  // Waits for the game to end; its status, or nothing if it still runs after `timeout`.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout);
  // What the game has written to its standard error since it started (read once it ended).
  std::string ErrorOutput();

 private:
  // Reads the window until `done`; on timeout throws with `explain`'s account of the last screen.
  SeenScreen Poll(std::string_view what, const std::function<bool(const SeenScreen&)>& done,
                  const std::function<std::string(const SeenScreen&)>& explain,
                  std::chrono::milliseconds timeout) const;

  SessionOptions options;
  VirtualDisplay display;
  std::unique_ptr<ChildProcess> windowManager;
  std::unique_ptr<ChildProcess> game;
  int gameErrors = -1;  // the reading end of the game's standard error
  mutable XWindow window = 0;
  mutable XWindow canvas = 0;  // SDL's drawing window, a child of `window` while not full screen
};

// Waits for the title, leaves it with `key` (an xdotool key name) and waits for the first turn's prompt.
void ReachPrompt(GameSession& session, const std::string& key = "space");

// Thrown where the system does not let the tests trace the game's threads.
struct TracingRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Keeps every thread of a process but its main one (the window's) stopped, through ptrace,
// for as long as it lives: with the game's thread held, keys pile up in the game's queue.
class HeldThreads {
 public:
  explicit HeldThreads(pid_t pid);
  ~HeldThreads();
  HeldThreads(const HeldThreads&) = delete;
  HeldThreads& operator=(const HeldThreads&) = delete;

  std::size_t Count() const { return threads.size(); }
  void Release();

 private:
  std::vector<pid_t> threads;
};

}  // namespace hollowmerle::e2e
