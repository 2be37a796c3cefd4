#include "window/screen_mode.h"

#include "console/palette.h"
#include "raster/raster.h"
#include "window/event_queue.h"
#include "window/keyboard.h"

namespace hollowmerle {

SDL_Surface* ScreenMode::SetVideoMode(XDisplay& display, EventQueue& events, int width, int height, int bitsPerPixel,
                                      Uint32 flags) {
  const bool keeping = display.BeginModeChange();
  KeysHeld held = KeysHeld::Now();
  // The events read meanwhile wait in the window's own queue (none, at the first mode).
  const std::size_t mark = events.Mark();
  SDL_Surface* surface = SDL_SetVideoMode(width, height, bitsPerPixel, flags);
  // Classic SDL 1.2 let go of the keys held itself; their real releases are still to come.
  if (keeping) events.DropKeysSince(mark);
  events.ForEachSince(mark, [&](const SDL_Event& event) { held.Apply(event); });
  held.Restore();
  display.EndModeChange();
  return surface;
}

void ScreenMode::SetConsolePalette(SDL_Surface* surface) {
  if (surface->format->BitsPerPixel != 8) return;
  auto colours = MapPalette([](Rgb c) { return SDL_Color{c.red, c.green, c.blue, 0}; });
  SDL_SetPalette(surface, SDL_LOGPAL | SDL_PHYSPAL, colours.data(), 0, static_cast<int>(colours.size()));
}

ScreenMode::ScreenMode(XDisplay& x, EventQueue& e, SDL_Surface* s, int bits, Uint32 flags, Desktop d, bool full,
                       int windowedW, int windowedH)
    : display(x),
      events(e),
      surface(s),
      bitsPerPixel(bits),
      modeFlags(flags),
      desktop(d),
      fullScreen(full),
      windowedWidth(windowedW),
      windowedHeight(windowedH),
      placement(PlaceInArea(s->w, s->h)) {}

void ScreenMode::Resized(int width, int height, Clock::time_point now) {
  if (fullScreen) return;
  pendingResize = Mode{width, height, false};
  resizeDue = now + resizeSettle;
}

std::optional<ScreenMode::Clock::time_point> ScreenMode::ResizeDue() const {
  if (!pendingResize) return std::nullopt;
  return resizeDue;
}

void ScreenMode::ApplyPendingResize(Clock::time_point now) {
  if (!pendingResize || now < resizeDue) return;
  Mode wanted = *pendingResize;
  pendingResize.reset();
  // A resize event can be older than the last mode change (leaving full screen sends one of the
  // screen's size): the size the window has now is the one to draw at.
  display.CurrentWindowSize(wanted.width, wanted.height);
  // The window already has the size; setting the mode again would only ask for it once more.
  if (fullScreen || (wanted.width == surface->w && wanted.height == surface->h)) return;
  if (SetMode(wanted)) {
    windowedWidth = surface->w;
    windowedHeight = surface->h;
  }
}

bool ScreenMode::SetMode(Mode mode) {
  const Uint32 flags = modeFlags | (mode.fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
  SDL_Surface* reopened = SetVideoMode(display, events, mode.width, mode.height, bitsPerPixel, flags);
  if (reopened == nullptr) {
    // SDL gave up the old surface with the old mode: ask for it again.
    const Uint32 oldFlags = modeFlags | (fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
    reopened = SetVideoMode(display, events, fullScreen ? desktop.width : windowedWidth,
                            fullScreen ? desktop.height : windowedHeight, bitsPerPixel, oldFlags);
    if (reopened == nullptr) {
      // No window is left to show the game in: the run ends, and says why.
      failure = SDL_GetError();
      return false;
    }
    surface = reopened;
  } else {
    surface = reopened;
    fullScreen = mode.fullScreen;
  }
  SetConsolePalette(surface);
  display.Refresh();
  // The pixels, the pitch and perhaps the format are new: everything is drawn again.
  placement = PlaceInArea(surface->w, surface->h);
  ++generation;
  return fullScreen == mode.fullScreen;
}

void ScreenMode::ToggleFullScreen() {
  if (!fullScreen) {
    pendingResize.reset();
    windowedWidth = surface->w;
    windowedHeight = surface->h;
    // The desktop's own resolution, so the monitor keeps its mode and the picture is scaled sharp.
    if (desktop.width > 0 && desktop.height > 0 && SetMode(Mode{desktop.width, desktop.height, true})) {
      movedFrom = display.PlaceFullScreenWithoutWindowManager();
    }
  } else {
    // The focus moves to the window before the full screen goes, so that no key's release is lost
    // on the way (SDL would take the key as held, and drop its next press).
    display.TakeFocusWithoutWindowManager();
    if (SetMode(Mode{windowedWidth, windowedHeight, false})) {
      if (movedFrom) display.MoveWindowBack(*movedFrom);
      display.TakeFocusWithoutWindowManager();
    }
    movedFrom.reset();
  }
}

}  // namespace hollowmerle
