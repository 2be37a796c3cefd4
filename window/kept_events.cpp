#include "window/kept_events.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Xlib's hook on the conversion of an event from the wire (declared in Xlibint.h, which C++ does not take).
extern "C" Bool (*XESetWireToEvent(Display* display, int eventNumber,
                                   Bool (*proc)(Display*, XEvent*, xEvent*)))(Display*, XEvent*, xEvent*);

namespace hollowmerle {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The kinds of event kept, and Xlib's own conversion of each.
constexpr int keptTypes[] = {KeyPress, KeyRelease, ClientMessage};
WireToEvent converters[LASTEvent] = {};

Display* watched = nullptr;
bool keepAtModeChanges = false;  // the library throws events away when it sets a mode
bool keeping = false;            // a mode change is under way
std::vector<XEvent> kept;        // what Xlib read meanwhile, in order
Atom protocols = 0;              // WM_PROTOCOLS
Atom deleteWindow = 0;           // WM_DELETE_WINDOW
bool closeRequested = false;     // a window manager asked a window of the game to close

// Converts the event as Xlib does, and keeps a copy while a mode change is under way.
Bool ConvertAndKeep(Display* display, XEvent* event, xEvent* wire) {
  const int type = wire->u.u.type & 0x7F;
  const Bool converted = converters[type](display, event, wire);
  if (!converted || display != watched) return converted;
  if (event->type == ClientMessage && event->xclient.message_type == protocols && event->xclient.format == 32 &&
      static_cast<Atom>(event->xclient.data.l[0]) == deleteWindow) {
    closeRequested = true;
  }
  if (keeping) kept.push_back(*event);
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
  if (display == nullptr || display == watched) return;
  // The compatibility layer over SDL 2 (which says it is 1.2.50 or later) throws nothing away,
  // and reads events itself while it changes the mode: there is nothing to keep.
  const SDL_version* version = SDL_Linked_Version();
  keepAtModeChanges = version->major == 1 && version->minor == 2 && version->patch < 50;
  watched = display;
  protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (const int type : keptTypes) converters[type] = XESetWireToEvent(display, type, ConvertAndKeep);
}

bool CloseRequestArrived() { return closeRequested; }

void BeginModeChange() {
  if (watched == nullptr || !keepAtModeChanges) return;
  // Everything the server sent before its reply to this sync is read, and SDL takes it into its queue.
  XSync(watched, False);
  SDL_PumpEvents();
  kept.clear();
  keeping = true;
}

void EndModeChange() {
  if (watched == nullptr || !keeping) return;
  // What the mode change left in Xlib's queue of the kinds kept was kept too: it is taken out, and
  // everything kept goes back in the order it came, ahead of whatever else is queued.
  XEvent event;
  while (XCheckIfEvent(watched, &event, IsKeptKind, nullptr)) {
  }
  keeping = false;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) XPutBackEvent(watched, &*it);
  kept.clear();
}

}  // namespace hollowmerle
