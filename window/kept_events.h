// The events a change of video mode must not lose.
//
// Classic SDL 1.2 ends a change of video mode with XSync(display, True), which throws away every
// event Xlib has queued: a close request, Ctrl+Break or a key that came just then would be lost.
// Before the change, what the server sent so far goes into SDL's own queue; during it, the key
// presses, key releases and client messages (the close request) Xlib reads are kept, and after
// it they go back at the head of Xlib's queue, once each, for SDL's next read.
//
// And the keys typed twice at once. SDL takes a key's release and a press of it stamped within
// 2 ms for the server's autorepeat and drops the release, or both, so the second "o" of "look"
// went when a busy server stamped both keys in one millisecond. The watched connection asks the
// server to send its autorepeat as presses alone; where it does, such a press is stamped apart.
#pragma once

struct _XDisplay;  // Xlib's Display, without the macros of its header

namespace hollowmerle {

// Watches one of SDL's connections to the display from now on; nothing to do for a null one.
void KeepEventsOf(::_XDisplay* display);
// True once a close request (WM_DELETE_WINDOW) came on the watched connection, to whichever of
// the game's windows: SDL 2 under the compatibility layer drops one that came to a window it has
// just replaced.
bool CloseRequestArrived(::_XDisplay* display);
// Called before SDL_SetVideoMode, with the connection SDL has then (none before the first mode
// over the compatibility layer). True when the events are kept: the library reads none of the
// server's during the change, and the key events it reports meanwhile are its own letting go of
// every key.
bool BeginModeChange(::_XDisplay* display);
// Called after SDL_SetVideoMode, with the same connection.
void EndModeChange(::_XDisplay* display);

}  // namespace hollowmerle
