#include "access/screen_reader_link.h"

#include <chrono>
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

// The pieces of the stream remembered: more than come between two reads of the bridge.
constexpr std::size_t maxPieces = 64;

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
  delete stopping;  // its thread may read the feed until it has stopped
}

void ScreenReaderLink::OnConsoleEvent(const ConsoleEvent& event) {
  transcript.Apply(event);
  const std::string bytes = transcript.TakeOutput();
  if (bytes.empty()) return;
  const std::lock_guard lock(mutex);
  const bool wait = event.kind == ConsoleEvent::Kind::KeyAwaited || event.kind == ConsoleEvent::Kind::LineStarted;
  if (wait) feed.turnStart = feed.text.size();
  ApplyStreamBytes(feed.text, bytes);
  // Each piece is told as an insertion of its own: a reader takes the line's end apart from the
  // wait's text, which then starts on a line of its own.
  std::erase_if(feed.pieceEnds, [this](std::size_t end) { return end >= feed.text.size(); });
  if (feed.pieceEnds.size() == maxPieces) feed.pieceEnds.erase(feed.pieceEnds.begin());
  feed.pieceEnds.push_back(feed.text.size());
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

bool ScreenReaderLink::BridgeLoaded() {
  const std::lock_guard lock(mutex);
  return bridge != nullptr;
}

FeedText ScreenReaderLink::Read() {
  const std::lock_guard lock(mutex);
  return feed;
}

void ScreenReaderLink::LoadBridge() {
  // Found where the window's own module is; kept for good, as its types cannot be unloaded.
  std::string failure;
  const auto make =
      reinterpret_cast<MakeBridgeFunction>(LoadModuleFunction(bridgeModuleName, makeBridgeSymbol, failure));
  if (make == nullptr) return;
  Bridge* made = make(*this);
  const std::lock_guard lock(mutex);
  bridge = made;
  if (activatedFocused) bridge->Activated(*activatedFocused);
}

}  // namespace hollowmerle
