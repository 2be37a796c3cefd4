#include <algorithm>

#include "window/game_window.h"
#include "window/x11_desktop.h"

namespace hollowmerle {

void GameWindow::SetConsolePalette(SDL_Surface* surface) {
  if (surface->format->BitsPerPixel != 8) return;
  auto colours = hollowmerle::MapPalette([](Rgb c) { return SDL_Color{c.red, c.green, c.blue, 0}; });
  SDL_SetPalette(surface, SDL_LOGPAL | SDL_PHYSPAL, colours.data(), 0, static_cast<int>(colours.size()));
}

void GameWindow::MakeCanvas() {
  if (canvas != nullptr) SDL_FreeSurface(canvas);
  canvas = nullptr;
  if (surface->format->BitsPerPixel != 32) {
    // The renderer writes 32-bit pixels (here the palette's indices), copied to the window's pixels.
    canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, surface->w, surface->h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  }
}

void GameWindow::ApplyPendingResize(Clock::time_point now) {
  if (!pendingResize || now < resizeDue) return;
  Mode wanted = *pendingResize;
  pendingResize.reset();
  // A resize event can be older than the last mode change (leaving full screen sends one of the
  // screen's size): the size the window has now is the one to draw at.
  CurrentWindowSize(wanted.width, wanted.height);
  // The window already has the size; setting the mode again would only ask for it once more.
  if (fullScreen || (wanted.width == surface->w && wanted.height == surface->h)) return;
  if (SetMode(wanted)) {
    windowedWidth = surface->w;
    windowedHeight = surface->h;
  }
}

bool GameWindow::SetMode(Mode mode) {
  const Uint32 flags = modeFlags | (mode.fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
  SDL_Surface* reopened = SetVideoModeKeepingEvents(mode.width, mode.height, bitsPerPixel, flags);
  if (reopened == nullptr) {
    // SDL gave up the old surface with the old mode: ask for it again.
    const Uint32 oldFlags = modeFlags | (fullScreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
    reopened = SetVideoModeKeepingEvents(fullScreen ? desktop.width : windowedWidth,
                                         fullScreen ? desktop.height : windowedHeight, bitsPerPixel, oldFlags);
    if (reopened == nullptr) {
      // No window is left to show the game in: the run ends, and says why.
      modeFailure = SDL_GetError();
      closeRequested = true;
      return false;
    }
    surface = reopened;
  } else {
    surface = reopened;
    fullScreen = mode.fullScreen;
  }
  SetConsolePalette(surface);
  MakeCanvas();
  SetWindowClass();
  KeepKeyStateToKeyEvents();
  keyboardCheckUntil = Clock::now() + keyboardCheckPeriod;
  nextKeyboardCheck = Clock::now();
  // The pixels, the pitch and perhaps the format are new: everything is drawn again.
  placement = PlaceInArea(surface->w, surface->h);
  TellGeometry();
  renderer = FrameRenderer(MapPalette());
  shown.Invalidate();
  presentDue = true;
  return reopened != nullptr && fullScreen == mode.fullScreen;
}

void GameWindow::ToggleFullScreen() {
  if (!fullScreen) {
    pendingResize.reset();
    windowedWidth = surface->w;
    windowedHeight = surface->h;
    // The desktop's own resolution, so the monitor keeps its mode and the picture is scaled sharp.
    if (desktop.width > 0 && desktop.height > 0 && SetMode(Mode{desktop.width, desktop.height, true})) {
      movedFrom = PlaceFullScreenWithoutWindowManager();
    }
  } else {
    // The focus moves to the window before the full screen goes, so that no key's release is lost
    // on the way (SDL would take the key as held, and drop its next press).
    TakeFocusWithoutWindowManager();
    if (SetMode(Mode{windowedWidth, windowedHeight, false})) {
      if (movedFrom) MoveWindowBack(*movedFrom);
      TakeFocusWithoutWindowManager();
    }
    movedFrom.reset();
  }
}

}  // namespace hollowmerle
