// The window's link to screen readers: keeps the game's text as the stream of lines gives it,
// and once the accessibility bus says that assistive technology is on, loads the module that
// serves the window's accessible tree on that bus and passes on the text, keys and focus.
// NO_AT_BRIDGE=1 turns it off; without a bus it does nothing.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "access/assistive_watch.h"
#include "access/bridge.h"
#include "access/key_symbols.h"
#include "access/transcript_feed.h"
#include "stream/glyph_text.h"
#include "stream/stream_transcript.h"
#include "window/window_hook.h"

namespace hollowmerle {

class ScreenReaderLink final : public WindowHook {
 public:
  ScreenReaderLink();
  // Stops the watch and the bridge.
  ~ScreenReaderLink() override;
  ScreenReaderLink(const ScreenReaderLink&) = delete;
  ScreenReaderLink& operator=(const ScreenReaderLink&) = delete;

  // On the game thread: applies the event to the stream, and tells the bridge of new text.
  void OnConsoleEvent(const ConsoleEvent& event) override;
  bool OnKey(const SDL_keysym& keysym, bool pressed) override;
  void OnFocus(bool focused) override;
  void OnActivated(bool focused) override;
  void OnGeometry(const WindowGeometry& geometry) override;

  // True once the bridge was loaded.
  bool BridgeLoaded();
  // The bytes of text kept for the bridge.
  std::size_t TextBytes() const { return feed->Bytes(); }

  // How long the window's end waits for the bridge's thread: far longer than it takes to leave its
  // main loop between two of a reader's calls (under a millisecond), well within the second a
  // player waits for the game to end. A thread blocked on the bus is left behind.
  static constexpr std::chrono::milliseconds stopPatience{300};

 private:
  // Asks the reader about the key, on the window thread: true when it consumed the key.
  bool AskReader(const SDL_keysym& keysym, bool pressed);
  // Loads the module and starts its bridge, or has the bridge join a new bus; on the watch's thread.
  void LoadBridge();

  BridgeKeys keys;  // the window thread's alone
  GlyphText glyphs{true};
  StreamTranscript transcript{glyphs};  // the game thread's alone
  // What the bridge reads; left to the process's end with a bridge that did not stop.
  TranscriptFeed* feed = new TranscriptFeed;
  std::mutex mutex;                      // guards what follows
  std::optional<bool> activatedFocused;  // the window was activated, with the focus or without
  Bridge* bridge = nullptr;
  bool turnedOff = false;               // NO_AT_BRIDGE=1
  std::optional<AssistiveWatch> watch;  // last: its thread may load the bridge until it is gone
};

}  // namespace hollowmerle
