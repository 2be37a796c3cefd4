// SDL calls of the window under test, taken over by the test binary: a video mode that fails on
// request, and a look at each event as the window takes it from SDL's queue.
#pragma once

#include <SDL.h>

#include <functional>

namespace hollowmerle::sdl_hooks {

// How many of the next SDL_SetVideoMode calls fail (as when the display refuses the mode).
extern int failingModes;
// How many SDL_SetVideoMode calls were made since the count was last reset.
extern int modeCalls;
// The desktop's size SDL_GetVideoInfo reports while it is not 0 (SDL's dummy driver reports none).
extern int desktopWidth, desktopHeight;
// Called with each event the window takes from SDL's queue, before the window sees it; none when empty.
extern std::function<void(const SDL_Event&)> onEventTaken;
// How many SDL_PumpEvents calls were made since the count was last reset: each reads the system's events.
extern int pumpCalls;

}  // namespace hollowmerle::sdl_hooks
