#include "window/x_connection.h"

#include <SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

// Xlib's hook on the conversion of an event from the wire (declared in Xlibint.h, which C++ does not take).
extern "C" Bool (*XESetWireToEvent(Display* display, int eventNumber,
                                   Bool (*proc)(Display*, XEvent*, xEvent*)))(Display*, XEvent*, xEvent*);

namespace hollowmerle {

// What a display holds of its connection, on Xlib's list of the display's extension data: Xlib
// frees it when the display closes. Whether the connection broke is noted here, so that an error
// that comes before the connection is taken up still counts.
struct DisplayNote {
  XExtData data;  // first: Xlib frees the note through it
  std::atomic<bool> lost{false};
  XConnection* connection = nullptr;  // none before it is taken up, or once it is given back
};
static_assert(std::is_standard_layout_v<DisplayNote> && std::atomic<bool>::is_always_lock_free);

namespace {

// The kinds of event kept, in the order of XConnection's converters.
constexpr int keptTypes[] = {KeyPress, KeyRelease, ClientMessage};

// SDL takes the release of a key for the server's autorepeat, and drops it, when a press of the
// same key stamped less than this after it waits in the queue: SDL 1.2 looks at the next event,
// SDL 2 at every event queued.
constexpr Time repeatStamp = 2;

// Called by Xlib as the display closes: the note's memory is Xlib's to free, its connection forgets it.
int ForgetNote(XExtData* data) {
  auto* note = reinterpret_cast<DisplayNote*>(data);
  note->~DisplayNote();
  return 0;
}

// The note on `display`, made the first time it is asked for when `make`; none otherwise.
DisplayNote* NoteOf(Display* display, bool make) {
  XEDataObject object;
  object.display = display;
  XExtData** head = XEHeadOfExtensionList(object);
  for (XExtData* data = *head; data != nullptr; data = data->next) {
    if (data->free_private == ForgetNote) return reinterpret_cast<DisplayNote*>(data);
  }
  if (!make) return nullptr;
  void* memory = std::calloc(1, sizeof(DisplayNote));
  if (memory == nullptr) return nullptr;
  auto* note = new (memory) DisplayNote;
  note->data.free_private = ForgetNote;
  XAddToExtensionList(head, &note->data);
  return note;
}

// Notes `display`'s connection lost.
void NoteLost(Display* display) {
  if (DisplayNote* note = NoteOf(display, true)) note->lost = true;
}

// Xlib calls this when it finds a connection to the display broken inside a call, with the window
// thread busy in SDL; the exit handler that Xlib calls next notes the loss.
int PassLostConnection(Display*) { return 0; }

// Called next by Xlib, which would otherwise end the process; returning leaves the connection dead,
// so that every later call on it does nothing, until the window's loop ends the run.
void ContinueAfterLostConnection(Display*, void* note) { static_cast<DisplayNote*>(note)->lost = true; }

// Xlib calls this for an error the server reports. A window or pixmap that is gone (another client
// destroyed the window, or the server is going down) means the display is lost; any other error is
// told in one line and the game goes on.
int NoteError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadDrawable || error->error_code == BadWindow || error->error_code == BadPixmap) {
    NoteLost(display);
    return 0;
  }
  char text[128] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "hollowmerle: the display reported an error: %s (request %d.%d)\n", text, error->request_code,
               error->minor_code);
  return 0;
}

// Xlib's hook for the kinds kept: converts the event as Xlib does, then tells the connection of it.
Bool ConvertAndTell(Display* display, XEvent* event, xEvent* wire);

// True for an event of a kind that is kept.
Bool IsKeptKind(Display*, XEvent* event, XPointer) {
  for (const int type : keptTypes) {
    if (event->type == type) return True;
  }
  return False;
}

}  // namespace

void XConnection::NoteErrors() { XSetErrorHandler(NoteError); }

XConnection::XConnection(Display* d, bool watch) : display(d), note(NoteOf(d, true)), watchEvents(watch) {
  // In place of SDL 1.2's own handler, which forgets its connection and so would crash later calls.
  XSetIOErrorHandler(PassLostConnection);
  if (note == nullptr) return;
  note->connection = this;
  XSetIOErrorExitHandler(display, ContinueAfterLostConnection, note);
  if (!watchEvents) return;
  // The compatibility layer over SDL 2 (which says it is 1.2.50 or later) throws nothing away, and
  // reads events itself while it changes the mode: there is nothing to keep.
  const SDL_version* version = SDL_Linked_Version();
  keepAtModeChanges = version->major == 1 && version->minor == 2 && version->patch < 50;
  protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (std::size_t i = 0; i < converters.size(); ++i) {
    converters[i] = XESetWireToEvent(display, keptTypes[i], ConvertAndTell);
  }
  // The server then sends a held key's repeats as presses alone, without the release before each:
  // SDL drops them (the key is down already) and its own repeat goes on undisturbed. Otherwise a
  // release read before its press has arrived passes for the end of the hold.
  Bool supported = False;
  pressesAlone = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
}

XConnection::~XConnection() {
  if (note == nullptr) return;
  if (watchEvents) {
    for (std::size_t i = 0; i < converters.size(); ++i) XESetWireToEvent(display, keptTypes[i], converters[i]);
  }
  note->connection = nullptr;
}

bool XConnection::Lost() const { return note != nullptr && note->lost; }

bool XConnection::BeginModeChange() {
  if (!keepAtModeChanges) return false;
  // Everything the server sent before its reply to this sync is read, and SDL takes it into its queue.
  XSync(display, False);
  SDL_PumpEvents();
  kept.clear();
  keeping = true;
  return true;
}

void XConnection::EndModeChange() {
  if (!keeping) return;
  // What the mode change left in Xlib's queue of the kinds kept was kept too: it is taken out, and
  // everything kept goes back in the order it came, ahead of whatever else is queued.
  XEvent event;
  while (XCheckIfEvent(display, &event, IsKeptKind, nullptr)) {
  }
  keeping = false;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) XPutBackEvent(display, &*it);
  kept.clear();
}

void XConnection::Converted(XEvent& event) {
  if (pressesAlone && (event.type == KeyPress || event.type == KeyRelease)) TellPressFromRepeat(event);
  if (event.type == ClientMessage && event.xclient.message_type == protocols && event.xclient.format == 32 &&
      static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
    closeRequested = true;
  }
  if (keeping) kept.push_back(event);
}

void XConnection::TellPressFromRepeat(XEvent& event) {
  XKeyEvent& key = event.xkey;
  std::optional<Time>& released = releasedAt[key.keycode & 0xFF];
  if (key.type == KeyRelease) {
    released = key.time;
    return;
  }
  if (released && key.time - *released < repeatStamp) key.time = *released + repeatStamp;
  released.reset();
}

namespace {

Bool ConvertAndTell(Display* display, XEvent* event, xEvent* wire) {
  XConnection* connection = NoteOf(display, false)->connection;
  const int type = wire->u.u.type & 0x7F;
  std::size_t kind = 0;
  while (keptTypes[kind] != type) ++kind;
  const Bool converted = connection->Converter(kind)(display, event, wire);
  if (converted) connection->Converted(*event);
  return converted;
}

}  // namespace

}  // namespace hollowmerle
