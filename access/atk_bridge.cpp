// The module loaded once assistive technology is on: the window as an ATK tree (an application,
// its frame and one terminal text), served on the accessibility bus by the ATK bridge from a
// GLib main loop on a thread of its own. Every ATK and GLib call happens on that thread.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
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
  std::string shown;                      // the text object's text (UTF-8)
  bool focused = false;                   // the window has the keyboard focus
  bool activated = false;                 // the reader's focus reached the text: new text may be shown
  bool ready = false;                     // the bridge is embedded in the desktop and knows who listens to what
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
Tree tree;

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
gint CharacterCount(AtkText*) { return static_cast<gint>(CharacterLength(tree.shown)); }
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
}

// --- The types ---

// Registers a subclass of AtkObject whose class is set up by `init`, with one interface or none.
GType RegisterType(const char* name, GClassInitFunc init, GType interface = 0,
                   GInterfaceInitFunc interfaceInit = nullptr) {
  const GType type =
      g_type_register_static_simple(ATK_TYPE_OBJECT, g_intern_static_string(name), sizeof(AtkObjectClass), init,
                                    sizeof(AtkObject), nullptr, GTypeFlags(0));
  if (interface != 0) {
    const GInterfaceInfo info{interfaceInit, nullptr, nullptr};
    g_type_add_interface_static(type, interface, &info);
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

// Builds the tree: the application, its frame named by the window's title, the terminal text.
void BuildTree() {
  const GType application = RegisterType("HollowmerleApplication", ApplicationClass);
  const GType frame = RegisterType("HollowmerleFrame", FrameClass, ATK_TYPE_WINDOW, NoWindowMethods);
  const GType text = RegisterType("HollowmerleTerminal", TextClass, ATK_TYPE_TEXT, TextInterfaceInit);
  tree.application = MakeObject(application, ATK_ROLE_APPLICATION, "hollowmerle", nullptr);
  tree.frame = MakeObject(frame, ATK_ROLE_FRAME, "Untitled", tree.application);
  tree.text = MakeObject(text, ATK_ROLE_TERMINAL, "", tree.frame);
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
    context = g_main_context_default();
    loop = g_main_loop_new(context, FALSE);
    thread = std::thread([this] { Serve(); });
  }

  ~AtkBridge() override {
    Post([this] { g_main_loop_quit(loop); });
    thread.join();
    g_main_loop_unref(loop);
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
    atk_bridge_adaptor_init(nullptr, nullptr);
    // The bridge embeds the application in the desktop, then asks which events anyone listens
    // to, and sends none before it knows: two round trips to the registry on the same
    // connection, each answered in order, come back once both are done.
    Post([this] { AfterRoundTrip([this] { AfterRoundTrip([this] { Ready(); }); }); });
    g_main_loop_run(loop);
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
    const FeedText now = feed.Read();
    if (tree.shown.size() > now.turnStart) Replace(now.turnStart, {});
    tree.focused = !focused;  // tell of it in any case
    SetFocus(focused);
    tree.activated = true;
    GiveRestAsOne();
  }

  // Brings the text object up to the feed's text with one insertion: the latest wait's text and
  // the line typed after it are read as one, where each piece would cut off the one before it.
  void GiveRestAsOne() {
    const FeedText now = feed.Read();
    const std::size_t common = CommonPrefixBytes(tree.shown, now.text);
    if (common < tree.shown.size()) Replace(common, {});
    if (common < now.text.size()) Replace(common, now.text.substr(common));
  }

  // Brings the text object up to the feed's text: what differs at the end is removed, then inserted.
  void Sync() {
    if (!tree.activated) return;
    const FeedText now = feed.Read();
    const std::size_t common = CommonPrefixBytes(tree.shown, now.text);
    if (common == tree.shown.size() && common == now.text.size()) return;
    if (common < tree.shown.size()) Replace(common, {});
    // The text that came is inserted piece by piece, as the stream gave it.
    std::size_t from = common;
    for (const std::size_t end : now.pieceEnds) {
      if (end <= from) continue;
      Replace(from, now.text.substr(from, end - from));
      from = end;
    }
    if (from < now.text.size()) Replace(from, now.text.substr(from));
  }

  // Replaces the shown text from byte `at` on with `inserted`, telling of each change and of the caret.
  static void Replace(std::size_t at, const std::string& inserted) {
    const auto position = static_cast<gint>(CharacterLength(std::string_view(tree.shown).substr(0, at)));
    if (at < tree.shown.size()) {
      const std::string removed = tree.shown.substr(at);
      tree.shown.resize(at);
      g_signal_emit_by_name(tree.text, "text-remove", position, static_cast<gint>(CharacterLength(removed)),
                            removed.c_str());
    }
    if (!inserted.empty()) {
      tree.shown += inserted;
      g_signal_emit_by_name(tree.text, "text-insert", position, static_cast<gint>(CharacterLength(inserted)),
                            inserted.c_str());
    }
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
  std::thread thread;
};

}  // namespace
}  // namespace hollowmerle

// The module's entry, looked up by name once it is loaded.
extern "C" __attribute__((visibility("default"))) hollowmerle::Bridge* hollowmerle_make_bridge(
    hollowmerle::BridgeFeed& feed) {
  return new hollowmerle::AtkBridge(feed);
}
