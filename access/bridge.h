// Between the game's side of the accessibility layer and the module that serves the desktop's
// accessibility bus, which the game's side loads only once assistive technology is on.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hollowmerle {

// A key as the accessibility layer passes it on, as a GTK window gives it: X's key symbol and
// code, the modifiers held (Shift 1, Caps Lock 2, Control 4, Alt 8, Num Lock 16, as X counts
// them), the character it types, and the string that names it to the listeners.
struct BridgeKey {
  bool pressed = true;
  std::uint32_t keySymbol = 0;
  std::uint16_t keyCode = 0;
  std::uint32_t modifiers = 0;
  std::string text;         // UTF-8, control characters too ("\r" for Enter); empty for a key that types nothing
  std::string eventString;  // the text when it shows or Control is held, else the key's name ("Return", "KP_Up")
  std::uint32_t time = 0;   // milliseconds
};

// The screen's grid.
inline constexpr int gridRows = 25;
inline constexpr int gridColumns = 80;

// Where a row of the screen stands in the text: the character its first cell shows and how
// many of the text's characters it shows; no start for a row the text does not show.
struct FeedRow {
  std::int64_t start = -1;
  int length = 0;
};

// Where the window shows the screen: its X window (0 for none), and the picture's scale and
// top-left corner in it.
struct FeedGeometry {
  unsigned long xWindow = 0;
  int scale = 1;
  int x = 0;
  int y = 0;
};

// The game's text as the stream gave it, from one read to the next. Offsets count characters
// from the start of the run, so that they hold while the oldest lines are dropped.
struct FeedText {
  std::uint64_t origin = 0;              // the first character kept
  std::uint64_t from = 0;                // where `tail` begins: what the reader had from here on is replaced
  std::string tail;                      // UTF-8, from `from` to the end
  std::uint64_t end = 0;                 // the text's end
  std::uint64_t turnStart = 0;           // where the text of the latest wait begins
  std::vector<std::uint64_t> pieceEnds;  // where the latest pieces the stream gave end, in order
  std::array<FeedRow, gridRows> rows;    // the screen's rows, top to bottom
  int cursorRow = 0;
  int cursorColumn = 0;
  FeedGeometry geometry;
};

// What the bridge shows, kept by the game's side; read from the bridge's own thread.
class BridgeFeed {
 public:
  virtual ~BridgeFeed() = default;
  // The text as it stands, from the reader's `since` or from where it changed since the last read, whichever comes
  // first.
  virtual FeedText Read(std::uint64_t since) = 0;
  // Where the window shows the screen now.
  virtual FeedGeometry Geometry() = 0;
};

// The module's side: every call only hands the news to the bridge's thread, and returns at once,
// but for a key, whose answer it waits for.
class Bridge {
 public:
  // Only once Stop said the bridge's thread ended.
  virtual ~Bridge() = default;
  // Stops serving the bus: true once the bridge's thread ended, within `patience`; false leaves
  // the thread to end with the process (it is blocked on the bus), and the bridge and its feed
  // must then stay as they are.
  virtual bool Stop(std::chrono::milliseconds patience) = 0;
  // The accessibility bus came back after it went away: the bridge joins it again.
  virtual void Rejoin() = 0;
  // The feed's text changed.
  virtual void TextChanged() = 0;
  // A key went down or up in the window: the bridge's thread asks the key-event listeners (a
  // screen reader among them) about it. True when one of them consumed it, within `patience`;
  // false once that passed, and false at once while they are still busy with an earlier key.
  virtual bool KeyEvent(const BridgeKey& key, std::chrono::milliseconds patience) = 0;
  // The window gained or lost the keyboard focus.
  virtual void FocusChanged(bool focused) = 0;
  // The window was shown anew: the reader is told of it, and hears the latest wait's text again.
  virtual void Activated(bool focused) = 0;
};

// The module's one entry: starts a bridge that reads `feed`, which must outlive it; none, with
// one line said on the standard error, when it cannot start.
using MakeBridgeFunction = Bridge* (*)(BridgeFeed& feed);
inline constexpr const char* makeBridgeSymbol = "hollowmerle_make_bridge";
inline constexpr const char* bridgeModuleName = "hollowmerle-access.so";

}  // namespace hollowmerle
