// The SDL front end: a window that shows the console at a whole-number scale (640x400 at 1x)
// and feeds it keys.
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
#include <vector>

#include "console/console.h"
#include "raster/raster.h"
#include "raster/scaler.h"
#include "window/options.h"

namespace hollowmerle {

// Opens the window, plays `game` on its own thread and shows it until the run ends.
// Returns the exit status: 0 at every end of a run, 1 when no window could be opened.
int RunInWindow(const std::function<void(Console&)>& game, const WindowOptions& options = {});

// The key the game gets for an SDL key press; nothing for modifier and lock keys,
// dead keys and characters that code page 437 lacks.
std::optional<Key> TranslateKey(const SDL_keysym& keysym);

class Window final : private ConsoleObserver {
  using Clock = std::chrono::steady_clock;

 public:
  static constexpr std::chrono::milliseconds blinkInterval{250};  // the cursor turns on or off
  static constexpr std::chrono::milliseconds frameInterval{16};   // the least time between two presents
  static constexpr std::chrono::milliseconds resizeSettle{40};    // a resize acts once no other came this long
  // After a mode change, how often and how long the keys SDL takes as held are checked.
  static constexpr std::chrono::milliseconds keyboardCheckInterval{4};
  static constexpr std::chrono::milliseconds keyboardCheckPeriod{400};

  // Starts SDL's video and opens the window; nothing, with the reason in `error`, when it cannot.
  static std::unique_ptr<Window> Open(Console& console, std::string& error, const WindowOptions& options = {});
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
  // Where the picture stands in the window, and whether the window is in full screen.
  Placement PicturePlacement() const { return placement; }
  bool FullScreen() const { return fullScreen; }

 private:
  // The size and kind of window asked for.
  struct Mode {
    int width;
    int height;
    bool fullScreen;
  };
  // The desktop's size, read before the first mode is set; 0 where the driver does not say.
  struct Desktop {
    int width = 0;
    int height = 0;
  };

  Window(Console& console, SDL_Surface* surface, Desktop desktop);
  // Sets the video mode and takes up its surface; false, with the last surface kept, when SDL cannot.
  bool SetMode(Mode mode);
  // Acts on the last resize of a burst once it has settled.
  void ApplyPendingResize(Clock::time_point now);
  // For a while after a mode change, clears the keys SDL takes as held whenever none is.
  void ForgetReleasedKeys(Clock::time_point now);
  // Every change of the console is a reason to draw.
  void OnConsoleEvent(const ConsoleEvent&) override { WakeUp(); }
  void HandleKey(const SDL_keysym& keysym);
  void ToggleFullScreen();
  MappedPalette MapPalette() const;

  Console& console;
  SDL_Surface* surface;
  Desktop desktop;
  Placement placement;
  bool fullScreen = false;
  int windowedWidth = windowWidth;  // the window's size to come back to from full screen
  int windowedHeight = windowHeight;
  std::optional<Mode> pendingResize;  // the latest size the window was given, not yet acted on
  Clock::time_point resizeDue;
  std::optional<Clock::time_point> keyboardCheckUntil;
  Clock::time_point nextKeyboardCheck;
  std::vector<std::uint32_t> picture;  // the 640x400 picture at 1x to scale from; empty while drawn straight at 1x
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
