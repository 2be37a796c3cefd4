// The SDL front end: a window that shows the console at a whole-number scale (640x400 at 1x)
// and feeds it keys.
//
// SDL is set up, events are handled and the window is drawn on the calling thread, which
// is the process's main thread; the game runs on a thread of its own. Between events the
// window thread sleeps on the display connection and a wake-up descriptor, so an idle
// game costs nothing but the cursor's blink.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/shown_view.h"
#include "console/termination.h"
#include "raster/raster.h"
#include "raster/scaler.h"
#include "window/key_repeat.h"
#include "window/key_translation.h"
#include "window/options.h"
#include "window/window_hook.h"
#include "window/x11_desktop.h"

struct _XDisplay;  // Xlib's Display, without the macros of its header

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
  static constexpr std::chrono::milliseconds frameInterval{16};  // the least time between two presents
  static constexpr std::chrono::milliseconds resizeSettle{40};   // a resize acts once no other came this long
  // After a mode change, how often and how long the keys SDL takes as held are checked.
  static constexpr std::chrono::milliseconds keyboardCheckInterval{4};
  static constexpr std::chrono::milliseconds keyboardCheckPeriod{400};

  // Starts SDL's video and opens the window; nothing, with the reason in `error`, when it cannot.
  static std::unique_ptr<GameWindow> Open(Console& console, std::string& error, const WindowOptions& options = {});
  ~GameWindow();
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
  bool DisplayLost() const;
  // SDL's reason when a change of mode failed and left no window; empty while there is one.
  const std::string& ModeFailure() const { return modeFailure; }

  SDL_Surface* Surface() const { return surface; }
  // Tells `hook` from now on what the window sees; before the game starts.
  void SetHook(WindowHook* windowHook) {
    hook = windowHook;
    TellGeometry();
  }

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

  GameWindow(Console& console, SDL_Surface* surface, int bitsPerPixel, Uint32 modeFlags, Desktop desktop);
  // SDL's connection to the X display; none without one.
  static ::_XDisplay* SdlDisplay();
  // SDL_SetVideoMode, losing none of the events that come meanwhile.
  static SDL_Surface* SetVideoModeKeepingEvents(int width, int height, int bitsPerPixel, Uint32 flags);
  // Sets the video mode and takes up its surface; false, with the last surface kept, when SDL cannot.
  bool SetMode(Mode mode);
  // Acts on the last resize of a burst once it has settled.
  void ApplyPendingResize(Clock::time_point now);
  // For a while after a mode change, clears the keys SDL takes as held whenever none is.
  void ForgetReleasedKeys(Clock::time_point now);
  // Gives an 8-bit surface the console's 16 colours in its first palette entries.
  static void SetConsolePalette(SDL_Surface* surface);
  // Gives an 8-bit window its 32-bit canvas of the same size; none for a 32-bit window.
  void MakeCanvas();
  // Every change of the console is a reason to draw.
  void OnConsoleEvent(const ConsoleEvent& event) override;
  // Reads the server's events, reporting each key as it is read; true when there was any.
  bool PumpTakingKeys(PromptCount prompts, Clock::time_point readAt);
  // SDL's event filter: while the window pumps, takes a key as it is read; else, and for the
  // rest, queues the event in the window's own queue.
  static int TakeKeyAsRead(const SDL_Event* event);
  // Takes the next event to handle, from SDL's queue (what came before the window) and then the
  // window's own; false when both are empty.
  bool NextEvent(SDL_Event& event);
  // True when an event waits in SDL's queue or the window's own.
  bool EventsQueued();
  // Asks the hook about a key press read from SDL, then, unless the hook took it, handles it.
  void PressKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt);
  // Tells the hook of a key's release, which then ends the key's repeat.
  void ReleaseKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt);
  // Reports a key press read from SDL once `prompts` prompts were shown, or acts on a key of the window's own.
  void HandleKey(const SDL_keysym& keysym, PromptCount prompts, Clock::time_point readAt);
  // The window's half of the end-of-run prompt's rule: drops the key presses read before the
  // prompt showed, still in SDL's queue or on their way from the server.
  void DropKeysReadBeforeTheEndPrompt();
  void ToggleFullScreen();
  // Tells the hook where the picture stands in the window.
  void TellGeometry();
  // Copies a rectangle of the canvas's palette indices to the 8-bit window.
  void CopyCanvas(const SDL_Rect& rect);
  MappedPalette MapPalette() const;
  // A time on the steady clock as the cursor's blink counts it.
  static double BlinkTime(Clock::time_point time);

  Console& console;
  SDL_Surface* surface;
  int bitsPerPixel;               // as the video mode was asked for
  Uint32 modeFlags;               // likewise, but for full screen and resizing
  SDL_Surface* canvas = nullptr;  // 32-bit pixels drawn for an 8-bit window
  Desktop desktop;
  Placement placement;
  bool fullScreen = false;
  int windowedWidth = windowWidth;  // the window's size to come back to from full screen
  int windowedHeight = windowHeight;
  std::optional<Mode> pendingResize;        // the latest size the window was given, not yet acted on
  std::optional<WindowPosition> movedFrom;  // where the window stood before full screen moved it
  Clock::time_point resizeDue;
  std::optional<Clock::time_point> keyboardCheckUntil;
  Clock::time_point nextKeyboardCheck;
  std::vector<std::uint32_t> picture;  // the 640x400 picture at 1x to scale from; empty while drawn straight at 1x
  FrameRenderer renderer;
  ShownView shown;                 // the console's view and the cursor's blink, on the steady clock's milliseconds
  const WakeUp wake;               // woken by the game's thread at each change of the console
  int wakeError = 0;               // why it could not be made
  ::_XDisplay* display = nullptr;  // SDL's X connection for events, where it has one
  int displayFd = -1;              // the display connection, where the system has one
  bool closeRequested = false;
  std::string modeFailure;      // why the last window was lost to a change of mode
  bool lost = false;            // the display connection was seen to close
  PromptCount promptsSeen = 0;  // the console's prompts at the last batch of events
  KeyRepeat repeat;             // the key held down
  // The pump under way: the prompts shown before it, its time of reading, and whether events go into the window's
  // queue.
  struct Pump {
    PromptCount prompts = 0;
    Clock::time_point readAt;
    bool queueing = false;  // an event went into the queue: the later ones follow it there
    bool took = false;      // a key was taken as read
  };
  Pump pump;
  // The open window, for SDL's event filter, which has no pointer of its own; none before it opens.
  static inline GameWindow* openWindow = nullptr;
  bool pumping = false;  // the window's own pump is under way
  // The events SDL read and the window is yet to handle. SDL's own queue holds 128, and over the
  // compatibility layer a few quick switches of full screen read more than that while the mode
  // changes (SDL 2 pumps the server meanwhile): SDL would drop the rest.
  std::deque<SDL_Event> queued;
  bool changePending = true;  // the console changed since the last frame, or the cursor blinked
  bool presentDue = true;     // the window needs the whole frame again
  Clock::time_point lastPresent;
  WindowHook* hook = nullptr;
};

}  // namespace hollowmerle
