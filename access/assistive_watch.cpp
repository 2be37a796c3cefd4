#include "access/assistive_watch.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hollowmerle {
namespace {

constexpr const char* busName = "org.a11y.Bus";
constexpr const char* busPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr const char* properties = "org.freedesktop.DBus.Properties";
constexpr const char* statusProperties[] = {"IsEnabled", "ScreenReaderEnabled"};

// A method call to the bus daemon or to the accessibility bus's launcher, never starting the launcher.
DBusMessage* Call(const char* destination, const char* path, const char* interface, const char* method) {
  DBusMessage* message = dbus_message_new_method_call(destination, path, interface, method);
  dbus_message_set_auto_start(message, FALSE);
  return message;
}

// Sends a message and forgets it.
void Send(DBusConnection* connection, DBusMessage* message) {
  dbus_connection_send(connection, message, nullptr);
  dbus_message_unref(message);
}

// Asks for both properties of the accessibility status; the replies come as messages.
void AskStatus(DBusConnection* connection) {
  for (const char* property : statusProperties) {
    DBusMessage* get = Call(busName, busPath, properties, "Get");
    dbus_message_append_args(get, DBUS_TYPE_STRING, &statusInterface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    Send(connection, get);
  }
}

// Asks the bus daemon for the signals the watch needs, without waiting for its answer.
void AddMatch(DBusConnection* connection, const std::string& rule) {
  DBusMessage* add = Call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
  const char* text = rule.c_str();
  dbus_message_append_args(add, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
  Send(connection, add);
}

// True for a variant that holds true.
bool VariantIsTrue(DBusMessageIter* variant) {
  if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_VARIANT) return false;
  DBusMessageIter value;
  dbus_message_iter_recurse(variant, &value);
  if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) return false;
  dbus_bool_t on = FALSE;
  dbus_message_iter_get_basic(&value, &on);
  return on;
}

// True when a PropertiesChanged of the status turns one of its properties on.
bool StatusTurnedOn(DBusMessage* message) {
  DBusMessageIter args;
  if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
    return false;
  const char* interface = nullptr;
  dbus_message_iter_get_basic(&args, &interface);
  if (std::strcmp(interface, statusInterface) != 0 || !dbus_message_iter_next(&args) ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
    return false;
  }
  DBusMessageIter entries;
  for (dbus_message_iter_recurse(&args, &entries); dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    const char* name = nullptr;
    dbus_message_iter_get_basic(&entry, &name);
    if (dbus_message_iter_next(&entry) && VariantIsTrue(&entry)) return true;
  }
  return false;
}

// True when the message says that assistive technology is on; asks again when the launcher came.
bool SaysOn(DBusConnection* connection, DBusMessage* message) {
  if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
    DBusMessageIter args;
    if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
      const char* name = nullptr;  // the answer to Hello
      dbus_message_iter_get_basic(&args, &name);
      dbus_bus_set_unique_name(connection, name);
      return false;
    }
    return dbus_message_iter_init(message, &args) && VariantIsTrue(&args);
  }
  if (dbus_message_is_signal(message, properties, "PropertiesChanged")) return StatusTurnedOn(message);
  if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                              &after, DBUS_TYPE_INVALID) &&
        *after != '\0') {
      AskStatus(connection);
    }
  }
  return false;
}

// True when the message says that the accessibility bus's launcher went away, its bus with it.
bool SaysGone(DBusMessage* message) {
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  return dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
         dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                               &after, DBUS_TYPE_INVALID) &&
         *after == '\0';
}

}  // namespace

std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime == nullptr || stat((std::string(runtime) + "/bus").c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
    return {};
  return std::string("unix:path=") + runtime + "/bus";
}

AssistiveWatch::AssistiveWatch(std::function<void()> on) : turnedOn(std::move(on)), address(SessionBusAddress()) {
  if (address.empty()) return;
  stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackSize);
  const int failed = pthread_create(
      &thread, &attributes,
      [](void* watch) -> void* {
        static_cast<AssistiveWatch*>(watch)->Run();
        return nullptr;
      },
      this);
  pthread_attr_destroy(&attributes);
  running = failed == 0;
  if (!running) {
    // No thread to spare (an address-space limit): the game plays on without a screen reader.
    std::fprintf(stderr, "hollowmerle: screen reader: not started: %s\n", std::strerror(failed));
    close(stopFd);
    stopFd = -1;
  }
}

AssistiveWatch::~AssistiveWatch() {
  if (!running) return;
  const std::uint64_t one = 1;
  if (write(stopFd, &one, sizeof one) < 0) {
    // The counter is full, so the thread is told already.
  }
  pthread_join(thread, nullptr);
  close(stopFd);
}

void AssistiveWatch::Run() {
  dbus_threads_init_default();
  // The bus library writes with MSG_NOSIGNAL; the process's own way with SIGPIPE stays as it is.
  dbus_connection_set_change_sigpipe(FALSE);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), nullptr);
  if (connection == nullptr) return;  // no bus: nothing to say
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  Send(connection, Call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
  AddMatch(connection, std::string("type='signal',interface='") + properties + "',member='PropertiesChanged',path='" +
                           busPath + "',arg0='" + statusInterface + "'");
  AddMatch(connection, std::string("type='signal',sender='") + DBUS_SERVICE_DBUS +
                           "',member='NameOwnerChanged',arg0='" + busName + "'");
  AskStatus(connection);
  int fd = -1;
  bool on = false;  // told so, and the bus has not gone since
  while (dbus_connection_get_is_connected(connection)) {
    if (fd < 0) dbus_connection_get_unix_fd(connection, &fd);
    const short out = dbus_connection_has_messages_to_send(connection) ? POLLOUT : 0;
    pollfd fds[2] = {{fd, static_cast<short>(POLLIN | out), 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    if (!dbus_connection_read_write(connection, 0)) break;  // the bus went away
    bool saysOn = false;
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
      if (SaysGone(message)) on = saysOn = false;
      saysOn = SaysOn(connection, message) || saysOn;
      dbus_message_unref(message);
    }
    if (saysOn && !on) {
      on = true;
      turnedOn();
    }
  }
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

}  // namespace hollowmerle
