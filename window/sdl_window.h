// The SDL front end: a 640x400 window that shows the console and feeds it keys.
//
// SDL is set up, events are handled and the window is drawn on the calling thread, which
// is the process's main thread; the game runs on a thread of its own. Between events the
// window thread sleeps on the display connection and a wake-up descriptor, so an idle
// game costs nothing but the cursor's blink.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "raster/raster.h"

namespace hollowmerle {

// Opens the window, plays `game` on its own thread and shows it until the run ends.
// Returns the exit status: 0 at every end of a run, 1 when no window could be opened.
int RunInWindow(const std::function<void(Console&)>& game);

// The key the game gets for an SDL key press; nothing for modifier and lock keys,
// dead keys and characters that code page 437 lacks.
std::optional<Key> TranslateKey(const SDL_keysym& keysym);

class Window final : private ConsoleObserver {
 public:
  static constexpr std::chrono::milliseconds blinkInterval{250};  // the cursor turns on or off
  static constexpr std::chrono::milliseconds frameInterval{16};   // the least time between two presents

  // Starts SDL's video and opens the window; nothing, with the reason in `error`, when it cannot.
  static std::unique_ptr<Window> Open(Console& console, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles every pending event; true when there was any.
  bool HandleEvents();
  // Draws what changed and presents the whole frame; true when a frame was presented.
  bool Draw();
  // Sleeps until an event arrives, the console changes, or the next blink or frame is due.
  void Wait();
  // Wakes Wait; safe from any thread.
  void WakeUp();
  // True once the window was closed or Ctrl+Break was pressed.
  bool CloseRequested() const { return closeRequested; }

  SDL_Surface* Surface() const { return surface; }

 private:
  Window(Console& console, SDL_Surface* surface);
  // Every change of the console is a reason to draw.
  void OnConsoleEvent(const ConsoleEvent&) override { WakeUp(); }
  void HandleKey(const SDL_keysym& keysym);
  void ToggleFullScreen();
  MappedPalette MapPalette() const;

  using Clock = std::chrono::steady_clock;

  Console& console;
  SDL_Surface* surface;
  FrameRenderer renderer;
  ConsoleView view;
  std::uint64_t viewVersion = 0;
  int wakeFd = -1;     // an eventfd written to wake the window thread
  int displayFd = -1;  // the display connection, where the system has one
  bool closeRequested = false;
  SDLKey heldKey = SDLK_UNKNOWN;  // SDL repeats it, but only while events are pumped
  bool changePending = true;      // the console changed since the last frame, or the cursor blinked
  bool presentDue = true;         // the window needs the whole frame again
  bool cursorLit = true;
  Clock::time_point nextBlink;
  Clock::time_point lastPresent;
};

}  // namespace hollowmerle
