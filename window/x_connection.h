// One of SDL's connections to the X display: whether it broke, and on SDL's connection for
// events, the events a change of video mode must not lose and the close requests that came.
//
// Xlib's hooks (its error handlers, its conversion of an event from the wire) are given the
// display alone. So each connection is noted on its display, in the list of extension data Xlib
// keeps for every display, where the hooks find it; nothing is kept beside the connection.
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

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// Xlib's types, without the macros of its header.
struct _XDisplay;
union _XEvent;
struct _xEvent;

namespace hollowmerle {

struct DisplayNote;  // what a display holds of its connection, in Xlib's list of its extension data

// The message of a lost display, and its exit status.
inline constexpr char lostTheDisplay[] = "hollowmerle: lost the display\n";
inline constexpr int lostDisplayStatus = 3;

class XConnection {
 public:
  // From now on the errors the server reports are noted, not left to Xlib: a window or pixmap gone
  // means a lost display, any other error is told in one line. Before SDL_Init, so that SDL's own
  // handler passes them on here.
  static void NoteErrors();

  // Takes up `display`: from now on a break inside an Xlib call is noted, and Xlib goes on without
  // the connection instead of ending the process. With `watchEvents` (SDL's connection for
  // events), its close requests are noted and its events kept over a mode change too.
  XConnection(::_XDisplay* display, bool watchEvents);
  // Gives Xlib its own conversions back; the note on the display stays until the display closes.
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // The connection taken up.
  ::_XDisplay* Connection() const { return display; }
  // True once the connection was seen broken, or the server said a window of the game is gone.
  bool Lost() const;
  // True once a close request (WM_DELETE_WINDOW) came, to whichever of the game's windows: SDL 2
  // under the compatibility layer drops one that came to a window it has just replaced.
  bool CloseRequested() const { return closeRequested; }
  // Called before SDL_SetVideoMode. True when the library throws the queued events away as it sets
  // a mode, which are then kept: it reads none of the server's during the change, and the key
  // events it reports meanwhile are its own letting go of every key.
  bool BeginModeChange();
  // Called after SDL_SetVideoMode: what was kept goes back at the head of Xlib's queue.
  void EndModeChange();
  // Xlib's own conversion of the `kind`th kind of event watched (a key press, a key release, a client message).
  using WireToEvent = int (*)(::_XDisplay*, ::_XEvent*, ::_xEvent*);
  WireToEvent Converter(std::size_t kind) const { return converters[kind]; }
  // Called by Xlib's hook with each event of the kinds watched once Xlib has converted it.
  void Converted(::_XEvent& event);

 private:
  // Moves the stamp of a press that comes at once after the release of its key just past SDL's
  // test for an autorepeat: from a server that sends its repeats as presses alone, it is a second press.
  void TellPressFromRepeat(::_XEvent& key);

  ::_XDisplay* display;
  DisplayNote* note;                                         // what the display itself holds of this connection
  bool watchEvents;                                          // SDL's connection for events
  std::array<WireToEvent, 3> converters = {};                // Xlib's own conversion of each kind kept
  unsigned long protocols = 0;                               // WM_PROTOCOLS
  unsigned long deleteWindow = 0;                            // WM_DELETE_WINDOW
  bool keepAtModeChanges = false;                            // the library throws events away when it sets a mode
  bool keeping = false;                                      // a mode change is under way
  std::vector<::_XEvent> kept;                               // the events Xlib read meanwhile, in order
  bool closeRequested = false;                               // a window manager asked a window of the game to close
  bool pressesAlone = false;                                 // the server sends its autorepeat as presses alone
  std::array<std::optional<unsigned long>, 256> releasedAt;  // each key's last release, until its next press
};

}  // namespace hollowmerle
