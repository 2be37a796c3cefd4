// The window's video mode and its placement: the window at its size or full screen at the
// desktop's own size (so the monitor keeps its mode and the picture is scaled sharp), the switch
// between them, a resize acted on once its burst settles, and where the picture sits in the
// surface. Each SDL_SetVideoMode loses none of the events that come meanwhile.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "raster/scaler.h"
#include "window/x_display.h"

namespace hollowmerle {

class EventQueue;

class ScreenMode {
  using Clock = std::chrono::steady_clock;

 public:
  static constexpr std::chrono::milliseconds resizeSettle{40};  // a resize acts once no other came this long

  // The desktop's size, read before the first mode is set; 0 where the driver does not say.
  struct Desktop {
    int width = 0;
    int height = 0;
  };

  // SDL_SetVideoMode, losing none of the events that come meanwhile, with the keys SDL takes as
  // held kept over it.
  static SDL_Surface* SetVideoMode(XDisplay& display, EventQueue& events, int width, int height, int bitsPerPixel,
                                   Uint32 flags);
  // Gives an 8-bit surface the console's 16 colours in its first palette entries.
  static void SetConsolePalette(SDL_Surface* surface);

  // The mode set first: `surface` at `bitsPerPixel` with `flags`, full screen or not, and the
  // window's size to come back to from full screen.
  ScreenMode(XDisplay& display, EventQueue& events, SDL_Surface* surface, int bitsPerPixel, Uint32 flags,
             Desktop desktop, bool fullScreen, int windowedWidth, int windowedHeight);

  SDL_Surface* Surface() const { return surface; }
  // Where the picture sits in the surface, at which scale.
  const Placement& Place() const { return placement; }
  // Counts the surfaces taken up: it moves on at each mode set, after which everything is drawn again.
  std::uint64_t Generation() const { return generation; }
  // SDL's reason when a change of mode failed and left no window; empty while there is one.
  const std::string& Failure() const { return failure; }

  // The window was given a new size: acted on once the burst settles (a window manager or a drag sends many).
  void Resized(int width, int height, Clock::time_point now);
  // Acts on the last resize of a burst once it has settled.
  void ApplyPendingResize(Clock::time_point now);
  // When a resize is to be acted on, if one waits.
  std::optional<Clock::time_point> ResizeDue() const;
  // Switches to full screen, or back to the window's size.
  void ToggleFullScreen();

 private:
  // The size and kind of window asked for.
  struct Mode {
    int width;
    int height;
    bool fullScreen;
  };

  // Sets the video mode and takes up its surface; false, with the last mode asked for again, when
  // SDL cannot (and with a failure when it cannot even that).
  bool SetMode(Mode mode);

  XDisplay& display;
  EventQueue& events;
  SDL_Surface* surface;
  int bitsPerPixel;  // as the video mode was asked for
  Uint32 modeFlags;  // likewise, but for full screen and resizing
  Desktop desktop;
  bool fullScreen;
  int windowedWidth;  // the window's size to come back to from full screen
  int windowedHeight;
  Placement placement;
  std::optional<Mode> pendingResize;  // the latest size the window was given, not yet acted on
  Clock::time_point resizeDue;
  std::optional<WindowPosition> movedFrom;  // where the window stood before full screen moved it
  std::uint64_t generation = 0;
  std::string failure;
};

}  // namespace hollowmerle
