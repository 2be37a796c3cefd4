// The X display's checks before SDL takes it: whether SDL 1.2 can draw on it, and which video
// mode suits it.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>

namespace hollowmerle {

// How long a display that refuses connections for a moment is tried again, and the pause between tries.
inline constexpr auto connectPatience = std::chrono::milliseconds(500);
inline constexpr auto connectPause = std::chrono::milliseconds(20);

// True for the ways a busy X server turns a connection away for a moment.
bool RefusedForAMoment(int error);

// How SDL should set the video mode on the display.
struct VideoMode {
  int bitsPerPixel = 32;
  Uint32 flags = SDL_SWSURFACE;
};

// Connects to the X display the way SDL will, to say what is wrong before SDL only says "No
// available video device", and picks the video mode: 8-bit PseudoColor displays get a palette
// of their own, so the colours are exact. Nothing, with the reason in `error`, when it cannot.
std::optional<VideoMode> CheckX11Display(std::string& error);

}  // namespace hollowmerle
