// The SDL front end: a window that shows the console at a whole-number scale (640x400 at 1x)
// and feeds it keys.
//
// SDL is set up, events are handled and the window is drawn on the calling thread, which
// is the process's main thread; the game runs on a thread of its own. Between events the
// window thread sleeps on the display connection and a wake-up descriptor, so an idle
// game costs nothing but the cursor's blink.
//
// The window is made of parts, each with a job of its own: the X display (XDisplay), the event
// queue (EventQueue), the video mode and placement (ScreenMode), the keyboard (Keyboard) and the
// frame drawn (WindowFrame). The window ties them together, event by event.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/termination.h"
#include "window/drawing.h"
#include "window/event_queue.h"
#include "window/key_translation.h"
#include "window/keyboard.h"
#include "window/options.h"
#include "window/screen_mode.h"
#include "window/window_hook.h"
#include "window/x_display.h"

namespace hollowmerle {

// Opens the window, plays `game` on its own thread and shows it until the run ends.
// Returns the exit status: 0 at every end of a run, 1 when no window could be opened or a change
// of mode left none, 3 when the display went away during the run (the X server ended or cut the
// game off). A hook, when given, is told what the window sees (see WindowHook) and must outlive the run.
int RunInWindow(const std::function<void(Console&)>& game, const WindowOptions& options = {},
                WindowHook* hook = nullptr);

class GameWindow final : private ConsoleObserver {
  using Clock = std::chrono::steady_clock;

 public:
  static constexpr auto frameInterval = WindowFrame::frameInterval;  // the least time between two presents

  // Starts SDL's video and opens the window; nothing, with the reason in `error`, when it cannot.
  static std::unique_ptr<GameWindow> Open(Console& console, std::string& error, const WindowOptions& options = {});
  ~GameWindow() override;
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Handles every pending event; true when there was any.
  bool HandleEvents();
  // Draws what changed and presents the whole frame; true when a frame was presented.
  bool Draw();
  // Sleeps until an event arrives, the console changes, or the next blink or frame is due.
  void Wait();
  // True once the window was closed or Ctrl+Break was pressed, or the display was lost.
  bool CloseRequested() const { return closeRequested; }
  // True once the connection to the display broke.
  bool DisplayLost() const { return lost || display->Lost(); }
  // SDL's reason when a change of mode failed and left no window; empty while there is one.
  const std::string& ModeFailure() const { return mode.Failure(); }

  SDL_Surface* Surface() const { return mode.Surface(); }
  // Tells `hook` from now on what the window sees, and asks it about each key; before the game starts.
  void SetHook(WindowHook* windowHook);

 private:
  // SDL's video for the window, ended with it: last of all, and not on a lost display, which has
  // nothing left to close.
  struct SdlVideo {
    bool quit = true;
    ~SdlVideo();
  };

  GameWindow(Console& console, std::unique_ptr<XDisplay> display, std::unique_ptr<EventQueue> events,
             const ScreenMode& mode);
  // Every change of the console is a reason to draw.
  void OnConsoleEvent(const ConsoleEvent& event) override;
  // Reads the server's events, the keys among them handled as they are read; true when one was.
  bool PumpTakingKeys(PromptCount prompts, Clock::time_point readAt);
  // Handles a key press read once `prompts` prompts were shown, acting on a key of the window's own.
  void PressKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt);
  // Switches full screen, and tells the hook the window was shown anew.
  void ToggleFullScreen();
  // After a mode change: everything is drawn again, the held keys checked, or the run ends
  // when no window is left.
  void TakeUpModeChange();
  // Tells the hook where the picture stands: its X window, scale and corner.
  void TellGeometry();
  // The window's half of the end-of-run prompt's rule: drops the key presses read before the
  // prompt showed, still in SDL's queue or on their way from the server.
  void DropKeysReadBeforeTheEndPrompt();

  SdlVideo video;  // first, so that it ends last
  Console& console;
  std::unique_ptr<XDisplay> display;
  std::unique_ptr<EventQueue> events;
  ScreenMode mode;
  std::uint64_t modeSeen;  // the mode's generation last taken up
  WindowFrame frame;
  Keyboard keyboard;
  const WakeUp wake;  // woken by the game's thread at each change of the console
  int wakeError = 0;  // why it could not be made
  bool closeRequested = false;
  bool lost = false;            // the display connection was seen to close
  PromptCount promptsSeen = 0;  // the console's prompts at the last batch of events
  WindowHook* hook = nullptr;
};

}  // namespace hollowmerle
