// The X display's checks: whether SDL 1.2 can draw on it, which video mode suits it, and how the
// run ends when the connection to it breaks.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>

struct _XDisplay;  // Xlib's Display, without the macros of its header

namespace hollowmerle {

// How long a display that refuses connections for a moment is tried again, and the pause between tries.
inline constexpr auto connectPatience = std::chrono::milliseconds(500);
inline constexpr auto connectPause = std::chrono::milliseconds(20);

// The message of a lost display, and its exit status (the README's table of statuses has it).
inline constexpr char lostTheDisplay[] = "hollowmerle: lost the display\n";
inline constexpr int lostDisplayStatus = 3;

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

// From now on the errors the server reports are noted, not left to Xlib, which ends the process:
// a window or pixmap gone means a lost display, any other error is told in one line. Before
// SDL_Init, so that SDL's own handler passes them on here.
void NoteXErrors();
// From now on a connection that breaks inside an Xlib call is noted as a lost display, and
// Xlib goes on without it instead of ending the process. After SDL_Init, with SDL's connection.
void NoteLostConnectionOf(::_XDisplay* display);
// The same for every connection SDL has to the display.
void NoteLostConnectionsOfSdl();
// True once the display was noted lost.
bool XDisplayLost();

}  // namespace hollowmerle
