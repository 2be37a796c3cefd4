#include "window/kept_events.h"

#include <SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <array>
#include <deque>
#include <optional>
#include <vector>

// Xlib's hook on the conversion of an event from the wire (declared in Xlibint.h, which C++ does not take).
extern "C" Bool (*XESetWireToEvent(Display* display, int eventNumber,
                                   Bool (*proc)(Display*, XEvent*, xEvent*)))(Display*, XEvent*, xEvent*);

namespace hollowmerle {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The kinds of event kept.
constexpr int keptTypes[] = {KeyPress, KeyRelease, ClientMessage};

// What is watched on one of SDL's connections to the display.
struct Watched {
  Display* display = nullptr;
  WireToEvent converters[LASTEvent] = {};           // Xlib's own conversion of each kind kept
  Atom protocols = 0;                               // WM_PROTOCOLS
  Atom deleteWindow = 0;                            // WM_DELETE_WINDOW
  bool keepAtModeChanges = false;                   // the library throws events away when it sets a mode
  bool keeping = false;                             // a mode change is under way
  std::vector<XEvent> kept;                         // what Xlib read meanwhile, in order
  bool closeRequested = false;                      // a window manager asked a window of the game to close
  bool pressesAlone = false;                        // the server sends its autorepeat as presses alone
  std::array<std::optional<Time>, 256> releasedAt;  // each key's last release, until its next press
};

// SDL takes the release of a key for the server's autorepeat, and drops it, when a press of the
// same key stamped less than this after it waits in the queue: SDL 1.2 looks at the next event,
// SDL 2 at every event queued.
constexpr Time repeatStamp = 2;

// Moves the stamp of a press that comes at once after the release of its key just past SDL's test
// for an autorepeat: from a server that sends its repeats as presses alone, it is a second press.
void TellPressFromRepeat(Watched& entry, XKeyEvent& key) {
  std::optional<Time>& released = entry.releasedAt[key.keycode & 0xFF];
  if (key.type == KeyRelease) {
    released = key.time;
    return;
  }
  if (released && key.time - *released < repeatStamp) key.time = *released + repeatStamp;
  released.reset();
}

// The connections watched, found by the display Xlib's hook is given; entries stay put.
std::deque<Watched> watched;

// The entry of a display; none for one not watched.
Watched* WatchedOf(Display* display) {
  for (Watched& entry : watched) {
    if (entry.display == display) return &entry;
  }
  return nullptr;
}

// Converts the event as Xlib does, and keeps a copy while a mode change is under way.
Bool ConvertAndKeep(Display* display, XEvent* event, xEvent* wire) {
  Watched& entry = *WatchedOf(display);
  const int type = wire->u.u.type & 0x7F;
  const Bool converted = entry.converters[type](display, event, wire);
  if (!converted) return converted;
  if (entry.pressesAlone && (event->type == KeyPress || event->type == KeyRelease))
    TellPressFromRepeat(entry, event->xkey);
  if (event->type == ClientMessage && event->xclient.message_type == entry.protocols && event->xclient.format == 32 &&
      static_cast<Atom>(event->xclient.data.l[0]) == entry.deleteWindow) {
    entry.closeRequested = true;
  }
  if (entry.keeping) entry.kept.push_back(*event);
  return converted;
}

// True for an event of a kind that is kept.
Bool IsKeptKind(Display*, XEvent* event, XPointer) {
  for (const int type : keptTypes) {
    if (event->type == type) return True;
  }
  return False;
}

}  // namespace

void KeepEventsOf(Display* display) {
  if (display == nullptr || WatchedOf(display) != nullptr) return;
  Watched& entry = watched.emplace_back();
  entry.display = display;
  // The compatibility layer over SDL 2 (which says it is 1.2.50 or later) throws nothing away,
  // and reads events itself while it changes the mode: there is nothing to keep.
  const SDL_version* version = SDL_Linked_Version();
  entry.keepAtModeChanges = version->major == 1 && version->minor == 2 && version->patch < 50;
  entry.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  entry.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (const int type : keptTypes) entry.converters[type] = XESetWireToEvent(display, type, ConvertAndKeep);
  // The server then sends a held key's repeats as presses alone, without the release before
  // each: SDL drops them (the key is down already) and its own repeat goes on undisturbed.
  // Otherwise a release read before its press has arrived passes for the end of the hold.
  Bool supported = False;
  entry.pressesAlone = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
}

bool CloseRequestArrived(Display* display) {
  const Watched* entry = WatchedOf(display);
  return entry != nullptr && entry->closeRequested;
}

bool BeginModeChange(Display* display) {
  Watched* entry = WatchedOf(display);
  if (entry == nullptr || !entry->keepAtModeChanges) return false;
  // Everything the server sent before its reply to this sync is read, and SDL takes it into its queue.
  XSync(display, False);
  SDL_PumpEvents();
  entry->kept.clear();
  entry->keeping = true;
  return true;
}

void EndModeChange(Display* display) {
  Watched* entry = WatchedOf(display);
  if (entry == nullptr || !entry->keeping) return;
  // What the mode change left in Xlib's queue of the kinds kept was kept too: it is taken out, and
  // everything kept goes back in the order it came, ahead of whatever else is queued.
  XEvent event;
  while (XCheckIfEvent(display, &event, IsKeptKind, nullptr)) {
  }
  entry->keeping = false;
  for (auto it = entry->kept.rbegin(); it != entry->kept.rend(); ++it) XPutBackEvent(display, &*it);
  entry->kept.clear();
}

}  // namespace hollowmerle
