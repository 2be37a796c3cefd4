#include "access/screen_reader_link.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/key_symbols.h"
#include "access/text_units.h"
#include "console/module_loader.h"

namespace hollowmerle {
namespace {

// The milliseconds of a key event's time stamp.
std::uint32_t Milliseconds() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// How long the window waits for a screen reader's answer to a key before acting on the key. Orca
// answers in 0.9 to 5.4 ms (median 1.7 ms over 98 keys, through the registry); GTK waits as long
// as the bridge's call to the registry lasts, up to 9 s, with its whole window frozen. 200 ms is
// some 40 times Orca's slowest answer, and a pause on one key that a typist barely notices when
// a reader hangs.
constexpr std::chrono::milliseconds readerPatience{200};

// The descriptors the bridge needs, with room to spare: its main loop's wake-up, the
// accessibility bus, the session bus that finds it, the display for the window's place. GLib
// ends the process when it cannot make one, so the bridge starts only with these free.
constexpr long bridgeDescriptors = 32;

// The address space the bridge needs, with room to spare: its libraries, its thread's stack, the
// bus's messages. Where the process is held to less, it plays on without the bridge.
constexpr long bridgeMegabytes = 96;

// The megabytes of address space the process may still take.
long FreeMegabytes() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return bridgeMegabytes;
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return (static_cast<long>(limit.rlim_cur) - pages * sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// The descriptors the process may still open.
long FreeDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return bridgeDescriptors;
  long open = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) open += entry->d_name[0] != '.';
    closedir(fds);
  }
  return static_cast<long>(limit.rlim_cur) - open;
}

}  // namespace

ScreenReaderLink::ScreenReaderLink() {
  const char* off = std::getenv("NO_AT_BRIDGE");
  turnedOff = off != nullptr && std::strcmp(off, "1") == 0;
}

ScreenReaderLink::~ScreenReaderLink() {
  watch.reset();
  Bridge* stopping = nullptr;
  {
    const std::lock_guard lock(mutex);
    std::swap(stopping, bridge);
  }
  if (stopping != nullptr && !stopping->Stop(stopPatience)) {
    // Its thread is blocked on the bus and may yet read the feed: both stay until the process ends.
    return;
  }
  delete stopping;
  delete feed;
}

void ScreenReaderLink::OnConsoleEvent(const ConsoleEvent& event) {
  if (turnedOff) return;
  transcript.Apply(event);
  const std::string bytes = transcript.TakeOutput();
  const bool wait = event.kind == ConsoleEvent::Kind::KeyAwaited || event.kind == ConsoleEvent::Kind::LineStarted;
  if (bytes.empty() && !wait) return;
  feed->Add(bytes, wait, transcript);
  const std::lock_guard lock(mutex);
  if (bridge) bridge->TextChanged();
}

bool ScreenReaderLink::OnKey(const SDL_keysym& keysym, bool pressed) { return AskReader(keysym, pressed); }

bool ScreenReaderLink::AskReader(const SDL_keysym& keysym, bool pressed) {
  Bridge* asked = nullptr;
  {
    // Not held while the answer is awaited: the bridge's thread reads the feed meanwhile.
    const std::lock_guard lock(mutex);
    asked = bridge;
  }
  if (asked == nullptr) return false;
  return asked->KeyEvent(keys.Of(keysym, pressed, Milliseconds()), readerPatience);
}

void ScreenReaderLink::OnFocus(bool focused) {
  const std::lock_guard lock(mutex);
  if (activatedFocused) activatedFocused = focused;
  if (bridge) bridge->FocusChanged(focused);
}

void ScreenReaderLink::OnActivated(bool focused) {
  // The bus is watched once the window stands, so the window's start-up never shares its time.
  if (!turnedOff && !watch) watch.emplace([this] { LoadBridge(); });
  const std::lock_guard lock(mutex);
  activatedFocused = focused;
  if (bridge) bridge->Activated(focused);
}

void ScreenReaderLink::OnGeometry(const WindowGeometry& geometry) {
  feed->SetGeometry({geometry.xWindow, geometry.scale, geometry.x, geometry.y});
}

bool ScreenReaderLink::BridgeLoaded() {
  const std::lock_guard lock(mutex);
  return bridge != nullptr;
}

void ScreenReaderLink::LoadBridge() {
  {
    // A bridge loaded already: the accessibility bus came back, and the bridge joins it.
    const std::lock_guard lock(mutex);
    if (bridge) {
      bridge->Rejoin();
      return;
    }
  }
  if (const long free = FreeDescriptors(); free < bridgeDescriptors) {
    std::fprintf(stderr, "hollowmerle: screen reader: not started, with %ld file descriptors free\n", free);
    return;
  }
  if (const long free = FreeMegabytes(); free < bridgeMegabytes) {
    std::fprintf(stderr, "hollowmerle: screen reader: not started, with %ld MB of address space free\n", free);
    return;
  }
  // Found where the window's own module is; kept for good, as its types cannot be unloaded.
  std::string failure;
  const auto make =
      reinterpret_cast<MakeBridgeFunction>(LoadModuleFunction(bridgeModuleName, makeBridgeSymbol, failure));
  if (make == nullptr) return;
  feed->KeepScrollback(true);
  Bridge* made = make(*feed);  // says why when it cannot start
  if (made == nullptr) {
    feed->KeepScrollback(false);
    return;
  }
  const std::lock_guard lock(mutex);
  bridge = made;
  if (activatedFocused) bridge->Activated(*activatedFocused);
}

}  // namespace hollowmerle
