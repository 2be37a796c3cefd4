// What the window shows: the console's view drawn into the window's surface where its placement
// puts the picture, a frame at most every frame interval, and the cursor's blink.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/shown_view.h"
#include "raster/raster.h"
#include "raster/scaler.h"

namespace hollowmerle {

class WindowFrame {
  using Clock = std::chrono::steady_clock;

 public:
  static constexpr std::chrono::milliseconds frameInterval{16};  // the least time between two presents

  // Draws `console` into `surface` at `placement`.
  WindowFrame(Console& console, SDL_Surface* surface, Placement placement);
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // Draws into a new surface from now on, all of it at the next frame.
  void Reset(SDL_Surface* surface, Placement placement);
  // The console changed since the last frame.
  void Changed() { changePending = true; }
  // The window needs the whole frame again.
  void PresentAll() { presentDue = true; }
  // True while a frame waits for its turn (a further change of the console need not wake the window).
  bool FrameWaiting() const { return changePending || presentDue; }
  // When the next frame or blink is due, if one is.
  std::optional<Clock::time_point> NextDue() const;
  // Draws what changed and presents the whole frame; true when a frame was presented.
  bool Draw();

 private:
  // Gives an 8-bit window its 32-bit canvas of the same size; none for a 32-bit window.
  void MakeCanvas();
  // Copies a rectangle of the canvas's palette indices to the 8-bit window.
  void CopyCanvas(const SDL_Rect& rect);
  // The console's 16 colours as pixels of the surface's format.
  MappedPalette MapPalette() const;
  // A time on the steady clock as the cursor's blink counts it.
  static double BlinkTime(Clock::time_point time);

  SDL_Surface* surface;
  SDL_Surface* canvas = nullptr;  // 32-bit pixels drawn for an 8-bit window
  Placement placement;
  std::vector<std::uint32_t> picture;  // the 640x400 picture at 1x to scale from; empty while drawn straight at 1x
  FrameRenderer renderer;
  ShownView shown;            // the console's view and the cursor's blink, on the steady clock's milliseconds
  bool changePending = true;  // the console changed since the last frame, or the cursor blinked
  bool presentDue = true;     // the window needs the whole frame again
  Clock::time_point lastPresent;
};

}  // namespace hollowmerle
