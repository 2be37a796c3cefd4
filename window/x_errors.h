// The X server's errors and a broken connection to it: noted by the game, in place of Xlib's own
// handlers, which end the process. The run then ends as the README's table of statuses says.
#pragma once

struct _XDisplay;  // Xlib's Display, without the macros of its header

namespace hollowmerle {

// The message of a lost display, and its exit status.
inline constexpr char lostTheDisplay[] = "hollowmerle: lost the display\n";
inline constexpr int lostDisplayStatus = 3;

// From now on the errors the server reports are noted, not left to Xlib: a window or pixmap gone
// means a lost display, any other error is told in one line. Before SDL_Init, so that SDL's own
// handler passes them on here.
void NoteXErrors();
// From now on a connection of SDL's that breaks inside an Xlib call is noted lost, and Xlib goes
// on without it instead of ending the process; for each connection SDL has to the display.
void NoteLostConnectionsOfSdl();
// True once one of SDL's connections to the display was noted lost.
bool XDisplayLost();

}  // namespace hollowmerle
