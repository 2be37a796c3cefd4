// Between the game's side of the accessibility layer and the module that serves the desktop's
// accessibility bus, which the game's side loads only once assistive technology is on.
#pragma once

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

// The game's text as the stream gave it.
struct FeedText {
  std::string text;                    // UTF-8
  std::size_t turnStart = 0;           // the byte where the text of the latest wait begins
  std::vector<std::size_t> pieceEnds;  // where the latest pieces the stream gave end, in order
};

// What the bridge shows, kept by the game's side; read from the bridge's own thread.
class BridgeFeed {
 public:
  virtual ~BridgeFeed() = default;
  // The text as it stands.
  virtual FeedText Read() = 0;
};

// The module's side: every call only hands the news to the bridge's thread, and returns at once,
// but for a key, whose answer it waits for.
class Bridge {
 public:
  // Stops serving the bus and joins the bridge's thread.
  virtual ~Bridge() = default;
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

// The module's one entry: starts a bridge that reads `feed`, which must outlive it.
using MakeBridgeFunction = Bridge* (*)(BridgeFeed& feed);
inline constexpr const char* makeBridgeSymbol = "hollowmerle_make_bridge";
inline constexpr const char* bridgeModuleName = "hollowmerle-access.so";

}  // namespace hollowmerle
