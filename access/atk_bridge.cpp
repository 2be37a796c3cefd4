// The module loaded once assistive technology is on: the window as an ATK tree (an application,
// its frame and one terminal text), served on the accessibility bus by the ATK bridge from a
// GLib main loop on a thread of its own. Every ATK and GLib call happens on that thread.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "access/bridge.h"
#include "access/text_units.h"
#include "generated/version.h"

// The accessibility bus's connection that the bridge uses too (libatspi's own).
extern "C" DBusConnection* atspi_get_a11y_bus();

namespace hollowmerle {
namespace {

// The one tree of the process, and what its objects answer.
struct Tree {
  AtkObject* application = nullptr;
  AtkObject* frame = nullptr;
  AtkObject* text = nullptr;
  std::string shown;                   // the text object's text (UTF-8)
  std::size_t shownCharacters = 0;     // its length in characters
  std::uint64_t origin = 0;            // the feed's character that its first one is
  std::array<FeedRow, gridRows> rows;  // where the screen's rows stand in the feed
  int cursorRow = 0;
  int cursorColumn = 0;
  BridgeFeed* feed = nullptr;
  bool focused = false;                   // the window has the keyboard focus
  bool activated = false;                 // the reader's focus reached the text: new text may be shown
  bool ready = false;                     // the bridge is embedded in the desktop and knows who listens to what
  bool busLost = false;                   // the accessibility bus's connection broke
  std::optional<bool> pendingActivation;  // an activation that came before the bridge was ready
  struct KeyListener {
    guint id;
    AtkKeySnoopFunc function;
    gpointer data;
  };
  std::vector<KeyListener> keyListeners;
  struct EventListener {
    guint id;
    guint signal;
    gulong hook;
  };
  std::vector<EventListener> eventListeners;
  guint lastListenerId = 0;
};
// Never destroyed: a bridge blocked on the bus may still use it while the process ends.
Tree& tree = *new Tree;

// --- The application and the frame ---

// The application's one child, the frame.
gint ApplicationChildren(AtkObject*) { return 1; }
AtkObject* ApplicationChild(AtkObject*, gint index) {
  return index == 0 ? ATK_OBJECT(g_object_ref(tree.frame)) : nullptr;
}

// The frame's one child, the text.
gint FrameChildren(AtkObject*) { return 1; }
AtkObject* FrameChild(AtkObject*, gint index) { return index == 0 ? ATK_OBJECT(g_object_ref(tree.text)) : nullptr; }
gint FrameIndex(AtkObject*) { return 0; }

// The states every object has while the window is open.
AtkStateSet* ShownStates() {
  AtkStateSet* set = atk_state_set_new();
  for (const AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_SHOWING, ATK_STATE_VISIBLE})
    atk_state_set_add_state(set, state);
  return set;
}

// The frame is active while the window has the keyboard focus.
AtkStateSet* FrameStates(AtkObject*) {
  AtkStateSet* set = ShownStates();
  atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
  if (tree.focused) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
  return set;
}

// --- The text ---

gint TextIndex(AtkObject*) { return 0; }

// The text is focused while the window has the keyboard focus.
AtkStateSet* TextStates(AtkObject*) {
  AtkStateSet* set = ShownStates();
  for (const AtkStateType state : {ATK_STATE_FOCUSABLE, ATK_STATE_MULTI_LINE, ATK_STATE_SELECTABLE_TEXT})
    atk_state_set_add_state(set, state);
  if (tree.focused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

gchar* TextBetween(AtkText*, gint start, gint end) {
  const TextUnit unit = CharacterRange(tree.shown, start, end);
  return g_strndup(tree.shown.data() + unit.startByte, unit.endByte - unit.startByte);
}
gint CharacterCount(AtkText*) { return static_cast<gint>(tree.shownCharacters); }
gint CaretOffset(AtkText*) { return CharacterCount(nullptr); }
gboolean SetCaretOffset(AtkText*, gint) { return FALSE; }
gunichar CharacterAt(AtkText*, gint offset) {
  const TextUnit unit = CharacterRange(tree.shown, offset, offset + 1);
  return unit.endByte > unit.startByte ? g_utf8_get_char(tree.shown.data() + unit.startByte) : 0;
}

// The unit of `granularity` around `offset`, with its character offsets.
gchar* StringAt(AtkText*, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
  const TextUnitKind kind = granularity == ATK_TEXT_GRANULARITY_CHAR   ? TextUnitKind::character
                            : granularity == ATK_TEXT_GRANULARITY_WORD ? TextUnitKind::word
                                                                       : TextUnitKind::line;
  const TextUnit unit = UnitAt(tree.shown, offset, kind);
  *start = static_cast<gint>(unit.start);
  *end = static_cast<gint>(unit.end);
  return g_strndup(tree.shown.data() + unit.startByte, unit.endByte - unit.startByte);
}

// The older way of asking for a unit, by its boundary.
gchar* TextAt(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
  const AtkTextGranularity granularity =
      boundary == ATK_TEXT_BOUNDARY_CHAR                                                   ? ATK_TEXT_GRANULARITY_CHAR
      : boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END ? ATK_TEXT_GRANULARITY_WORD
                                                                                           : ATK_TEXT_GRANULARITY_LINE;
  return StringAt(text, offset, granularity, start, end);
}
gint Selections(AtkText*) { return 0; }
gchar* Selection(AtkText*, gint, gint* start, gint* end) {
  *start = *end = 0;
  return nullptr;
}
AtkAttributeSet* NoAttributes(AtkText*, gint, gint* start, gint* end) {
  *start = 0;
  *end = CharacterCount(nullptr);
  return nullptr;
}

// --- Where the text stands on the screen ---

// The font's cell at 1x: 80 x 25 of them make the 640 x 400 picture.
constexpr int cellWidth = 8;
constexpr int cellHeight = 16;

// A rectangle in screen or window coordinates.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The window's place and size on the screen, asked of the X server each time (the window may
// have moved); none where there is no display or window.
struct WindowPlace {
  Box box;
  bool known = false;
};
WindowPlace PlaceOfWindow(unsigned long window) {
  // The bridge's own connection: its errors come back with each reply, so a window gone meanwhile
  // is only an empty answer.
  static xcb_connection_t* display = nullptr;
  if (display != nullptr && xcb_connection_has_error(display)) {
    xcb_disconnect(display);
    display = nullptr;
  }
  if (display == nullptr && window != 0) display = xcb_connect(nullptr, nullptr);
  if (window == 0 || display == nullptr || xcb_connection_has_error(display)) return {};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(display)).data;
  if (screen == nullptr) return {};
  const auto id = static_cast<xcb_window_t>(window);
  const xcb_get_geometry_cookie_t size = xcb_get_geometry(display, id);
  const xcb_translate_coordinates_cookie_t corner = xcb_translate_coordinates(display, id, screen->root, 0, 0);
  xcb_get_geometry_reply_t* sized = xcb_get_geometry_reply(display, size, nullptr);
  xcb_translate_coordinates_reply_t* cornered = xcb_translate_coordinates_reply(display, corner, nullptr);
  WindowPlace place;
  if (sized != nullptr && cornered != nullptr)
    place = {{cornered->dst_x, cornered->dst_y, sized->width, sized->height}, true};
  std::free(sized);
  std::free(cornered);
  return place;
}

// Where the window, and the picture in it, stand now.
struct Placed {
  Box window;   // on the screen
  Box picture;  // in the window
  int scale = 1;
};
Placed PlaceNow() {
  const FeedGeometry geometry = tree.feed->Geometry();
  const WindowPlace window = PlaceOfWindow(geometry.xWindow);
  const int scale = std::max(1, geometry.scale);
  return {window.box, {geometry.x, geometry.y, gridColumns * cellWidth * scale, gridRows * cellHeight * scale}, scale};
}

// A box in the window moved to the coordinates asked for: the screen's, or the window's (the
// frame's and its text's parent's alike).
Box InCoordinates(Box box, const Placed& placed, AtkCoordType coords) {
  if (coords == ATK_XY_WINDOW || coords == ATK_XY_PARENT) return box;
  box.x += placed.window.x;
  box.y += placed.window.y;
  return box;
}

// The cell of the grid that shows the text's character at `offset`: its row and column, or none
// for a character off the screen. The end of the text is the cursor's cell, and a line's ending
// the cell after the row's last character.
std::optional<std::pair<int, int>> CellOf(gint offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) > tree.shownCharacters) return {};
  if (static_cast<std::size_t>(offset) == tree.shownCharacters) return std::pair{tree.cursorRow, tree.cursorColumn};
  const auto at = static_cast<std::int64_t>(tree.origin) + offset;
  for (int row = 0; row < gridRows; ++row) {
    const FeedRow& r = tree.rows[row];
    if (r.start >= 0 && at >= r.start && at < r.start + r.length) return std::pair{row, static_cast<int>(at - r.start)};
  }
  for (int row = 0; row < gridRows; ++row) {
    const FeedRow& r = tree.rows[row];
    if (r.start >= 0 && r.length < gridColumns && at == r.start + r.length) return std::pair{row, r.length};
  }
  return {};
}

// The box of cells from `column` to `endColumn` on `row`, in the window.
Box CellsBox(const Placed& placed, int row, int column, int endColumn) {
  const int w = cellWidth * placed.scale, h = cellHeight * placed.scale;
  return {placed.picture.x + column * w, placed.picture.y + row * h, (endColumn - column) * w, h};
}

// Where a character off the screen is said to be: a cell above the window, where what scrolled
// away has gone, so that a reader that looks for the text inside the window (its frame, larger
// than the picture in full screen) leaves it out.
Box OffScreen(const Placed& placed) {
  const int w = cellWidth * placed.scale, h = cellHeight * placed.scale;
  return {placed.picture.x, -h, w, h};
}

void CharacterExtents(AtkText*, gint offset, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  const Placed placed = PlaceNow();
  const auto cell = CellOf(offset);
  const Box box = InCoordinates(
      cell ? CellsBox(placed, cell->first, cell->second, cell->second + 1) : OffScreen(placed), placed, coords);
  *x = box.x, *y = box.y, *width = box.width, *height = box.height;
}

// The box around every cell of the range that is on the screen: one row's part at a time, never a character at a time.
void RangeExtents(AtkText*, gint start, gint end, AtkCoordType coords, AtkTextRectangle* rect) {
  const Placed placed = PlaceNow();
  const auto first = static_cast<std::int64_t>(tree.origin) + std::max(start, 0);
  const auto last = static_cast<std::int64_t>(tree.origin) +
                    std::clamp<std::int64_t>(end, 0, static_cast<std::int64_t>(tree.shownCharacters));
  int left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (int row = 0; row < gridRows; ++row) {
    const FeedRow& r = tree.rows[row];
    if (r.start < 0) continue;
    const std::int64_t from = std::max(first, r.start), to = std::min(last, r.start + r.length);
    if (from >= to) continue;
    const Box box = CellsBox(placed, row, static_cast<int>(from - r.start), static_cast<int>(to - r.start));
    if (!any) left = box.x, top = box.y, right = box.x + box.width, bottom = box.y + box.height;
    left = std::min(left, box.x), top = std::min(top, box.y);
    right = std::max(right, box.x + box.width), bottom = std::max(bottom, box.y + box.height);
    any = true;
  }
  const Box box = InCoordinates(
      any             ? Box{left, top, right - left, bottom - top}
      : CellOf(start) ? CellsBox(placed, CellOf(start)->first, CellOf(start)->second, CellOf(start)->second + 1)
                      : OffScreen(placed),
      placed, coords);
  *rect = {box.x, box.y, box.width, box.height};
}

// The character shown at a point: on a row of the text, the one in its column, or the row's line
// ending past its last; on a row the text does not show, the start of the next row it shows (or,
// below the last, the end of the last), as a text view answers for the space between its lines.
gint OffsetAtPoint(AtkText*, gint x, gint y, AtkCoordType coords) {
  const Placed placed = PlaceNow();
  const Box origin = InCoordinates({placed.picture.x, placed.picture.y, 0, 0}, placed, coords);
  const int w = cellWidth * placed.scale, h = cellHeight * placed.scale;
  if (x < origin.x || y < origin.y) return -1;
  const int column = (x - origin.x) / w, row = (y - origin.y) / h;
  if (column >= gridColumns || row >= gridRows) return -1;
  std::int64_t at = -1;
  if (const FeedRow& r = tree.rows[row]; r.start >= 0) {
    at = r.start + std::min(column, r.length);
  } else {
    for (int below = row + 1; below < gridRows && at < 0; ++below) at = tree.rows[below].start;
    for (int above = row - 1; above >= 0 && at < 0; --above) {
      if (tree.rows[above].start >= 0) at = tree.rows[above].start + tree.rows[above].length;
    }
  }
  at -= static_cast<std::int64_t>(tree.origin);
  return at < 0 ? -1 : static_cast<gint>(std::min<std::int64_t>(at, static_cast<std::int64_t>(tree.shownCharacters)));
}

// --- The frame's and the text's places: the Component interface ---

void FrameExtents(AtkComponent*, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  const Placed placed = PlaceNow();
  const Box box = InCoordinates({0, 0, placed.window.width, placed.window.height}, placed, coords);
  *x = box.x, *y = box.y, *width = box.width, *height = box.height;
}
void TextExtents(AtkComponent*, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  const Placed placed = PlaceNow();
  const Box box = InCoordinates(placed.picture, placed, coords);
  *x = box.x, *y = box.y, *width = box.width, *height = box.height;
}
AtkObject* FrameChildAtPoint(AtkComponent*, gint x, gint y, AtkCoordType coords) {
  const Placed placed = PlaceNow();
  const Box box = InCoordinates(placed.picture, placed, coords);
  const bool inside = x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height;
  return inside ? ATK_OBJECT(g_object_ref(tree.text)) : nullptr;
}
AtkLayer WindowLayer(AtkComponent*) { return ATK_LAYER_WINDOW; }
AtkLayer WidgetLayer(AtkComponent*) { return ATK_LAYER_WIDGET; }

void FrameComponentInit(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = FrameExtents;
  component->ref_accessible_at_point = FrameChildAtPoint;
  component->get_layer = WindowLayer;
}
void TextComponentInit(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = TextExtents;
  component->get_layer = WidgetLayer;
}

void TextInterface(AtkTextIface* iface) {
  iface->get_text = TextBetween;
  iface->get_character_count = CharacterCount;
  iface->get_caret_offset = CaretOffset;
  iface->set_caret_offset = SetCaretOffset;
  iface->get_character_at_offset = CharacterAt;
  iface->get_string_at_offset = StringAt;
  iface->get_text_at_offset = TextAt;
  iface->get_n_selections = Selections;
  iface->get_selection = Selection;
  iface->get_run_attributes = NoAttributes;
  iface->get_character_extents = CharacterExtents;
  iface->get_range_extents = RangeExtents;
  iface->get_offset_at_point = OffsetAtPoint;
}

// --- The types ---

// An interface a type implements, and the function that fills it in.
struct Interface {
  GType type;
  GInterfaceInitFunc init;
};

// Registers a subclass of AtkObject whose class is set up by `init`, with its interfaces.
GType RegisterType(const char* name, GClassInitFunc init, std::initializer_list<Interface> interfaces = {}) {
  const GType type =
      g_type_register_static_simple(ATK_TYPE_OBJECT, g_intern_static_string(name), sizeof(AtkObjectClass), init,
                                    sizeof(AtkObject), nullptr, GTypeFlags(0));
  for (const Interface& interface : interfaces) {
    const GInterfaceInfo info{interface.init, nullptr, nullptr};
    g_type_add_interface_static(type, interface.type, &info);
  }
  return type;
}

void ApplicationClass(gpointer klass, gpointer) {
  auto* object = ATK_OBJECT_CLASS(klass);
  object->get_n_children = ApplicationChildren;
  object->ref_child = ApplicationChild;
}
void FrameClass(gpointer klass, gpointer) {
  auto* object = ATK_OBJECT_CLASS(klass);
  object->get_n_children = FrameChildren;
  object->ref_child = FrameChild;
  object->get_index_in_parent = FrameIndex;
  object->ref_state_set = FrameStates;
}
void TextClass(gpointer klass, gpointer) {
  auto* object = ATK_OBJECT_CLASS(klass);
  object->get_index_in_parent = TextIndex;
  object->ref_state_set = TextStates;
}
void NoWindowMethods(gpointer, gpointer) {}
void TextInterfaceInit(gpointer iface, gpointer) { TextInterface(static_cast<AtkTextIface*>(iface)); }

// Makes an object of `type` with its role, name and parent.
AtkObject* MakeObject(GType type, AtkRole role, const char* name, AtkObject* parent) {
  auto* object = ATK_OBJECT(g_object_new(type, nullptr));
  atk_object_set_role(object, role);
  atk_object_set_name(object, name);
  if (parent != nullptr) atk_object_set_parent(object, parent);
  return object;
}

// --- The toolkit's side of ATK, which the bridge calls ---

AtkObject* Root() { return tree.application; }
const gchar* ToolkitName() { return "hollowmerle"; }
const gchar* ToolkitVersion() { return HOLLOWMERLE_VERSION; }

guint AddKeyListener(AtkKeySnoopFunc function, gpointer data) {
  tree.keyListeners.push_back({++tree.lastListenerId, function, data});
  return tree.lastListenerId;
}
void RemoveKeyListener(guint id) {
  std::erase_if(tree.keyListeners, [id](const Tree::KeyListener& l) { return l.id == id; });
}

// Gives the key to every key-event listener, as GTK does; true when any of them consumed it. The
// ATK bridge's listener asks the accessibility registry, and it the readers, waiting for the answer.
bool AskKeyListeners(const BridgeKey& key) {
  AtkKeyEventStruct event{};
  event.type = key.pressed ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
  event.state = key.modifiers;
  event.keyval = key.keySymbol;
  event.length = static_cast<gint>(key.text.size());
  event.string = const_cast<gchar*>(key.eventString.c_str());
  event.keycode = key.keyCode;
  event.timestamp = key.time;
  bool consumed = false;
  const auto listeners = tree.keyListeners;  // a listener may remove itself
  for (const auto& listener : listeners) consumed = listener.function(&event, listener.data) != 0 || consumed;
  return consumed;
}

// Listens to a signal named as "Toolkit:Type:signal", or "window:signal" for the frame's.
guint AddEventListener(GSignalEmissionHook listener, const gchar* eventType) {
  gchar** parts = g_strsplit(eventType, ":", 3);
  const bool window = parts[0] != nullptr && std::strcmp(parts[0], "window") == 0;
  const char* typeName = window ? "AtkWindow" : parts[0] != nullptr ? parts[1] : nullptr;
  const char* signalName = window ? parts[1] : typeName != nullptr ? parts[2] : nullptr;
  guint id = 0;
  const GType type = typeName != nullptr ? g_type_from_name(typeName) : 0;
  if (type != 0 && signalName != nullptr) {
    const guint signal = g_signal_lookup(signalName, type);
    if (signal != 0) {
      const gulong hook = g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
      id = ++tree.lastListenerId;
      tree.eventListeners.push_back({id, signal, hook});
    }
  }
  g_strfreev(parts);
  return id;
}
void RemoveEventListener(guint id) {
  std::erase_if(tree.eventListeners, [id](const Tree::EventListener& l) {
    if (l.id == id) g_signal_remove_emission_hook(l.signal, l.hook);
    return l.id == id;
  });
}

// Makes ATK's types and signals known by name, and answers the toolkit's part of ATK.
void SetUpAtk() {
  g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
  for (const GType iface : {ATK_TYPE_TEXT, ATK_TYPE_WINDOW, ATK_TYPE_COMPONENT, ATK_TYPE_DOCUMENT, ATK_TYPE_HYPERTEXT})
    g_type_default_interface_unref(g_type_default_interface_ref(iface));
  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = Root;
  util->get_toolkit_name = ToolkitName;
  util->get_toolkit_version = ToolkitVersion;
  util->add_key_event_listener = AddKeyListener;
  util->remove_key_event_listener = RemoveKeyListener;
  util->add_global_event_listener = AddEventListener;
  util->remove_global_event_listener = RemoveEventListener;
}

// Builds the tree: the application, its frame named by the game, the terminal text.
void BuildTree() {
  const GType application = RegisterType("HollowmerleApplication", ApplicationClass);
  const GType frame = RegisterType("HollowmerleFrame", FrameClass,
                                   {{ATK_TYPE_WINDOW, NoWindowMethods}, {ATK_TYPE_COMPONENT, FrameComponentInit}});
  const GType text = RegisterType("HollowmerleTerminal", TextClass,
                                  {{ATK_TYPE_TEXT, TextInterfaceInit}, {ATK_TYPE_COMPONENT, TextComponentInit}});
  tree.application = MakeObject(application, ATK_ROLE_APPLICATION, "hollowmerle", nullptr);
  // The game's name, which the reader says on the frame; the X window's title stays as it is.
  tree.frame = MakeObject(frame, ATK_ROLE_FRAME, "Hollowmerle Cave", tree.application);
  tree.text = MakeObject(text, ATK_ROLE_TERMINAL, "", tree.frame);
}

// An answer to `call` with the arguments given as D-Bus's type and pointer pairs.
template <typename... Arguments>
DBusMessage* Answer(DBusMessage* call, Arguments... arguments) {
  DBusMessage* reply = dbus_message_new_method_return(call);
  if (reply != nullptr) dbus_message_append_args(reply, arguments..., DBUS_TYPE_INVALID);
  return reply;
}

// Answers, in the bridge's place, the calls it would answer badly: no connection of an
// application's own (so every call comes over the bus, past this guard, and no socket is made
// that others might reach), and a unit at a negative offset, which it would take to an older
// way of asking that gives up on a granularity it does not know, ending the process; and an
// empty range's box, which ATK complains of. It also notes when the bus's connection broke.
DBusHandlerResult Guard(DBusConnection* connection, DBusMessage* message, void*) {
  if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) tree.busLost = true;
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  static const char* const none = "";
  static const dbus_int32_t zero = 0;
  DBusMessage* reply = nullptr;
  dbus_int32_t first = 0, second = 0;
  dbus_uint32_t kind = 0;
  if (dbus_message_is_method_call(message, "org.a11y.atspi.Application", "GetApplicationBusAddress")) {
    reply = Answer(message, DBUS_TYPE_STRING, &none);
  } else if (dbus_message_is_method_call(message, "org.a11y.atspi.Text", "GetStringAtOffset")) {
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &first, DBUS_TYPE_UINT32, &kind, DBUS_TYPE_INVALID) &&
        first < 0) {
      reply = Answer(message, DBUS_TYPE_STRING, &none, DBUS_TYPE_INT32, &zero, DBUS_TYPE_INT32, &zero);
    }
  } else if (dbus_message_is_method_call(message, "org.a11y.atspi.Text", "GetRangeExtents")) {
    // An empty range has no box; ATK would also complain of it on the standard error.
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &first, DBUS_TYPE_INT32, &second, DBUS_TYPE_UINT32,
                              &kind, DBUS_TYPE_INVALID) &&
        (first < 0 || first >= second)) {
      reply = Answer(message, DBUS_TYPE_INT32, &zero, DBUS_TYPE_INT32, &zero, DBUS_TYPE_INT32, &zero, DBUS_TYPE_INT32,
                     &zero);
    }
  }
  if (reply == nullptr) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  dbus_connection_send(connection, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

// Says at most one thing of GLib's and the bridge's messages, on one line, and nothing after.
GLogWriterOutput OneLineOfLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  static bool said = false;
  if (said || (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0)
    return G_LOG_WRITER_HANDLED;
  said = true;
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "MESSAGE") != 0) continue;
    std::string message(static_cast<const char*>(fields[i].value));
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::fprintf(stderr, "hollowmerle: screen reader: %s\n", message.c_str());
  }
  return G_LOG_WRITER_HANDLED;
}

class AtkBridge final : public Bridge {
 public:
  explicit AtkBridge(BridgeFeed& feed) : feed(feed) {
    tree.feed = &feed;
    context = g_main_context_default();
    loop = g_main_loop_new(context, FALSE);
    thread = std::thread([this] { Serve(); });
  }

  ~AtkBridge() override { g_main_loop_unref(loop); }

  bool Stop(std::chrono::milliseconds patience) override {
    Post([this] { g_main_loop_quit(loop); });
    std::unique_lock lock(mutex);
    if (!servedAll.wait_for(lock, patience, [this] { return served; })) {
      // Blocked on the bus, in the bridge's registration or a reader's call: it ends with the process.
      thread.detach();
      return false;
    }
    lock.unlock();
    thread.join();
    return true;
  }

  void TextChanged() override {
    {
      const std::lock_guard lock(mutex);
      if (syncPosted) return;
      syncPosted = true;
    }
    Post([this] {
      {
        const std::lock_guard lock(mutex);
        syncPosted = false;
      }
      Sync();
    });
  }

  bool KeyEvent(const BridgeKey& key, std::chrono::milliseconds patience) override {
    // While the listeners are still busy with an earlier key, this one is only told: a reader
    // that hangs slows one key by `patience`, never the keys after it.
    const bool ask = keysUnanswered.fetch_add(1) == 0;
    auto answer = std::make_shared<KeyAnswer>();
    Post([this, key, answer] {
      const bool consumed = AskKeyListeners(key);
      keysUnanswered.fetch_sub(1);
      const std::lock_guard lock(answer->mutex);
      answer->given = true;
      answer->consumed = consumed;
      answer->changed.notify_all();
    });
    if (!ask) return false;
    std::unique_lock lock(answer->mutex);
    answer->changed.wait_for(lock, patience, [&answer] { return answer->given; });
    return answer->given && answer->consumed;
  }

  void Rejoin() override {
    Post([this] {
      if (!tree.busLost) return;
      // The bridge leaves the old bus and joins the new one as it joined the first: the reader is
      // told of the window and its text once the registry knows of the application again.
      tree.busLost = false;
      tree.ready = false;
      tree.pendingActivation = tree.focused;
      atk_bridge_adaptor_cleanup();
      Join();
    });
  }

  void FocusChanged(bool focused) override {
    Post([focused] { SetFocus(focused); });
  }

  void Activated(bool focused) override {
    Post([this, focused] { Activate(focused); });
  }

 private:
  // Runs `work` on the bridge's thread.
  template <typename Work>
  void Post(Work work) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    auto* owned = new Work(std::move(work));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<Work*>(data))();
          return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<Work*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  }

  // The bridge's thread: builds the tree, joins the accessibility bus and serves it until told to stop.
  void Serve() {
    g_log_set_writer_func(OneLineOfLog, nullptr, nullptr);
    g_set_prgname("hollowmerle");
    g_set_application_name("hollowmerle");
    SetUpAtk();
    BuildTree();
    Join();
    g_main_loop_run(loop);
    const std::lock_guard lock(mutex);
    served = true;
    servedAll.notify_all();
  }

  // Joins the accessibility bus.
  void Join() {
    DBusConnection* bus = atk_bridge_adaptor_init(nullptr, nullptr) == 0 ? atspi_get_a11y_bus() : nullptr;
    if (bus != nullptr) {
      dbus_connection_add_filter(bus, Guard, nullptr, nullptr);
    } else {
      tree.busLost = true;  // no bus to join yet: the next one that comes is joined
    }
    // The bridge embeds the application in the desktop, then asks which events anyone listens
    // to, and sends none before it knows: two round trips to the registry on the same
    // connection, each answered in order, come back once both are done.
    Post([this] { AfterRoundTrip([this] { AfterRoundTrip([this] { Ready(); }); }); });
  }

  // Calls `then` on the bridge's thread once the registry answered everything sent before.
  template <typename Then>
  static void AfterRoundTrip(Then then) {
    DBusConnection* bus = atspi_get_a11y_bus();
    DBusMessage* ping = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                     "org.freedesktop.DBus.Peer", "Ping");
    DBusPendingCall* pending = nullptr;
    if (bus == nullptr || ping == nullptr || !dbus_connection_send_with_reply(bus, ping, &pending, 5000) ||
        pending == nullptr) {
      if (ping != nullptr) dbus_message_unref(ping);
      then();
      return;
    }
    dbus_message_unref(ping);
    auto* owned = new Then(std::move(then));
    dbus_pending_call_set_notify(
        pending,
        [](DBusPendingCall* call, void* data) {
          dbus_pending_call_unref(call);
          (*static_cast<Then*>(data))();
        },
        owned, [](void* data) { delete static_cast<Then*>(data); });
  }

  // The bridge can tell of events now: the activation that came meanwhile is told.
  void Ready() {
    tree.ready = true;
    if (tree.pendingActivation) Activate(*tree.pendingActivation);
  }

  // Tells of the focus when it changed: the frame's activation and the text's focused state.
  static void SetFocus(bool focused) {
    if (focused == tree.focused) return;
    tree.focused = focused;
    atk_object_notify_state_change(tree.frame, ATK_STATE_ACTIVE, focused);
    g_signal_emit_by_name(tree.frame, focused ? "activate" : "deactivate");
    atk_object_notify_state_change(tree.text, ATK_STATE_FOCUSED, focused);
  }

  // Takes the latest wait's text away, tells of the window's activation and the focus, and gives
  // the text again: the reader hears what stands there once its focus is on the text.
  void Activate(bool focused) {
    if (!tree.ready) {
      tree.pendingActivation = focused;
      return;
    }
    const std::string given = Take(true);
    tree.focused = !focused;  // tell of it in any case
    SetFocus(focused);
    tree.activated = true;
    // The latest wait's text and the line typed after it are read as one insertion, where each
    // piece would cut off the one before it.
    Insert(given);
  }

  // Brings the text object up to the feed's text.
  void Sync() {
    if (tree.activated) Give(Take(false));
  }

  // Reads what changed in the feed, drops what the feed dropped, and takes away what differs at
  // the end (with `turn`, the latest wait's text too); returns the text to add at the end.
  std::string Take(bool turn) {
    const FeedText now = feed.Read(tree.origin + tree.shownCharacters);
    tree.rows = now.rows;
    tree.cursorRow = now.cursorRow;
    tree.cursorColumn = now.cursorColumn;
    turnStart = now.turnStart;
    pieceEnds = now.pieceEnds;
    if (now.origin > tree.origin) {
      // The oldest lines went: the text loses them from its start.
      const auto dropped =
          static_cast<std::size_t>(std::min<std::uint64_t>(now.origin - tree.origin, tree.shownCharacters));
      RemoveFront(dropped);
      tree.origin = now.origin;
    }
    // What the text has up to `now.from` stands; the feed's text goes on from there with the tail.
    std::uint64_t keep = now.from;
    std::string added = now.tail;
    if (turn && now.turnStart < keep) {
      const std::size_t byte = ByteAt(static_cast<std::size_t>(now.turnStart - tree.origin));
      added = tree.shown.substr(byte, ByteAt(static_cast<std::size_t>(keep - tree.origin)) - byte) + added;
      keep = now.turnStart;
    } else if (!turn) {
      // What the text already has after `now.from` and the feed still has is left alone.
      const std::size_t byte = ByteAt(static_cast<std::size_t>(keep - tree.origin));
      const std::size_t same = CommonPrefixBytes(std::string_view(tree.shown).substr(byte), added);
      const std::size_t sameCharacters = CharacterLength(std::string_view(added).substr(0, same));
      keep += sameCharacters;
      added.erase(0, same);
    }
    RemoveFrom(static_cast<std::size_t>(keep - tree.origin));
    return added;
  }

  // Adds the text at the end, piece by piece as the stream gave it, telling of each piece and of the caret.
  void Give(const std::string& added) {
    std::size_t from = 0;
    const std::uint64_t start = tree.origin + tree.shownCharacters;
    std::uint64_t at = start;
    for (const std::uint64_t end : pieceEnds) {
      if (end <= at) continue;
      const std::size_t length = static_cast<std::size_t>(end - at);
      const std::size_t bytes =
          CharacterRange(std::string_view(added).substr(from), 0, static_cast<long>(length)).endByte;
      if (bytes == 0 || from + bytes > added.size()) break;
      Insert(added.substr(from, bytes));
      from += bytes;
      at = end;
    }
    if (from < added.size()) Insert(added.substr(from));
  }

  // The byte where the text's character `n` begins, counted from the nearer end.
  static std::size_t ByteAt(std::size_t n) {
    if (n >= tree.shownCharacters) return tree.shown.size();
    if (n < tree.shownCharacters / 2) return CharacterRange(tree.shown, 0, static_cast<long>(n)).endByte;
    std::size_t byte = tree.shown.size();
    for (std::size_t back = tree.shownCharacters - n; back > 0;) {
      --byte;
      if ((static_cast<unsigned char>(tree.shown[byte]) & 0xC0) != 0x80) --back;
    }
    return byte;
  }

  // Takes the first `count` characters away, telling of it.
  static void RemoveFront(std::size_t count) {
    if (count == 0) return;
    const std::size_t bytes = ByteAt(count);
    const std::string removed = tree.shown.substr(0, bytes);
    tree.shown.erase(0, bytes);
    tree.shownCharacters -= count;
    if (tree.activated) g_signal_emit_by_name(tree.text, "text-remove", 0, static_cast<gint>(count), removed.c_str());
  }

  // Takes the text from character `n` on away, telling of it and of the caret.
  static void RemoveFrom(std::size_t n) {
    if (n >= tree.shownCharacters) return;
    const std::size_t byte = ByteAt(n);
    const std::string removed = tree.shown.substr(byte);
    const std::size_t count = tree.shownCharacters - n;
    tree.shown.resize(byte);
    tree.shownCharacters = n;
    g_signal_emit_by_name(tree.text, "text-remove", static_cast<gint>(n), static_cast<gint>(count), removed.c_str());
    g_signal_emit_by_name(tree.text, "text-caret-moved", CaretOffset(nullptr));
  }

  // Adds text at the end, telling of it and of the caret.
  static void Insert(const std::string& inserted) {
    if (inserted.empty()) return;
    const auto position = static_cast<gint>(tree.shownCharacters);
    const std::size_t count = CharacterLength(inserted);
    tree.shown += inserted;
    tree.shownCharacters += count;
    g_signal_emit_by_name(tree.text, "text-insert", position, static_cast<gint>(count), inserted.c_str());
    g_signal_emit_by_name(tree.text, "text-caret-moved", CaretOffset(nullptr));
  }

  // The answer to a key, given on the bridge's thread to the window's, which may have stopped waiting.
  struct KeyAnswer {
    std::mutex mutex;
    std::condition_variable changed;
    bool given = false;
    bool consumed = false;
  };

  BridgeFeed& feed;
  std::atomic<int> keysUnanswered = 0;  // keys handed to the bridge's thread whose listeners have not all answered
  GMainContext* context;
  GMainLoop* loop;
  std::mutex mutex;
  bool syncPosted = false;  // a Sync waits on the bridge's thread
  bool served = false;      // the bridge's thread left its main loop
  std::condition_variable servedAll;
  std::uint64_t turnStart = 0;           // the feed's, at the last read: the bridge thread's alone
  std::vector<std::uint64_t> pieceEnds;  // likewise
  std::thread thread;
};

}  // namespace
}  // namespace hollowmerle

// The module's entry, looked up by name once it is loaded.
extern "C" __attribute__((visibility("default"))) hollowmerle::Bridge* hollowmerle_make_bridge(
    hollowmerle::BridgeFeed& feed) {
  try {
    return new hollowmerle::AtkBridge(feed);
  } catch (const std::exception& error) {
    // No thread or memory to spare: the game plays on without it.
    std::fprintf(stderr, "hollowmerle: screen reader: not started: %s\n", error.what());
    return nullptr;
  }
}
