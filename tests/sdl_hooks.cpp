#include "sdl_hooks.h"

#include <dlfcn.h>

namespace hollowmerle::sdl_hooks {

int failingModes = 0;
int modeCalls = 0;
int desktopWidth = 0, desktopHeight = 0;
std::function<void(const SDL_Event&)> onEventTaken;
int pumpCalls = 0;

namespace {

// SDL's own function of that name, the next one after the test binary's.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace hollowmerle::sdl_hooks

using namespace hollowmerle::sdl_hooks;

// Fails while failingModes says so; SDL's own otherwise.
extern "C" SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
  static const auto next = Next<SDL_Surface* (*)(int, int, int, Uint32)>("SDL_SetVideoMode");
  ++modeCalls;
  if (failingModes > 0) {
    --failingModes;
    SDL_SetError("the mode is refused");
    return nullptr;
  }
  return next(width, height, bpp, flags);
}

// SDL's own, then shows each event taken to onEventTaken.
extern "C" int SDL_PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 mask) {
  static const auto next = Next<int (*)(SDL_Event*, int, SDL_eventaction, Uint32)>("SDL_PeepEvents");
  const int taken = next(events, count, action, mask);
  if (action == SDL_GETEVENT && onEventTaken) {
    for (int i = 0; i < taken; ++i) onEventTaken(events[i]);
  }
  return taken;
}

// SDL's own, with the desktop's size as desktopWidth and desktopHeight say.
extern "C" const SDL_VideoInfo* SDL_GetVideoInfo() {
  static const auto next = Next<const SDL_VideoInfo* (*)()>("SDL_GetVideoInfo");
  static SDL_VideoInfo info;
  const SDL_VideoInfo* own = next();
  if (own == nullptr || desktopWidth == 0) return own;
  info = *own;
  info.current_w = desktopWidth;
  info.current_h = desktopHeight;
  return &info;
}

// Counted in pumpCalls; SDL's own.
extern "C" void SDL_PumpEvents() {
  static const auto next = Next<void (*)()>("SDL_PumpEvents");
  ++pumpCalls;
  next();
}
