// The browser front end: the page's canvas shows the console and its key handler feeds it keys.
//
// The page has no threads: the game runs on the browser's one thread, and when it waits for a
// key it yields to the browser (Asyncify) until the page's key handler presses one. The page's
// script (index.html) calls the functions exported below; this side calls back into the page
// only through the `Module.page` object the script sets up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/console.h"
#include "raster/cursor_blink.h"
#include "raster/raster.h"
#include "stream/glyph_text.h"
#include "stream/stream_transcript.h"

namespace hollowmerle {

// Plays `game` in the page, one run after another: a run starts when the page asks for it.
int RunInPage(const std::function<void(Console&)>& game);

// The game thread's wait in a page: it yields to the browser until a key or Close comes.
//
// Every wait lasts until then, however short the timeout: a key wait costs no timers. The game's
// one use of a short timeout is WaitForKey, which polls until a key comes anyway.
class BrowserKeyWaiter final : public KeyWaiter {
 public:
  void Wait(Lock& lock, std::chrono::milliseconds timeout) override;
  void Notify() override;
};

// What the canvas shows of one run: the console drawn into 32-bit pixels in the canvas's byte
// order, and the cursor's blink.
class PageScreen {
 public:
  explicit PageScreen(Console& console);

  // Brings the pixels up to the console at time `now` (ms); true when any pixel changed.
  bool Draw(double now);
  // The pixel rows the last Draw changed: from `DirtyTop()` up to, not including, `DirtyBottom()`.
  int DirtyTop() const { return dirtyTop; }
  int DirtyBottom() const { return dirtyBottom; }
  // The ms from `now` until the cursor blinks next, or -1 while no cursor is shown or it is steady.
  int BlinkDelay(double now) const;
  // A steady cursor (the player asked for reduced motion) stays lit and never blinks.
  void SetSteady(bool on) { steady = on; }
  // The 640x400 pixels, row by row; each pixel is R, G, B, A in memory, as canvas image data is.
  const std::uint32_t* Pixels() const { return pixels.data(); }

 private:
  Console& console;
  FrameRenderer renderer;
  ConsoleView view;
  std::uint64_t viewVersion = 0;
  CursorBlink blink;
  bool steady = false;
  // What the pixels show, to find the rows a frame changes.
  Cells shownCells{};
  int shownBarRow = -1;
  bool everDrawn = false;
  int dirtyTop = 0;
  int dirtyBottom = 0;
  std::array<std::uint32_t, windowWidth * windowHeight> pixels{};
};

// What the page's text shows of one run: the game's text as the terminal's stream of lines, for
// the transcript, and the line being typed, which the command field mirrors; both in UTF-8.
class PageText {
 public:
  PageText() = default;
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  // Follows one event of the console.
  void Apply(const ConsoleEvent& event);
  // The line as the game holds it.
  std::string Line() const;
  // The stream's text since the last call.
  std::string TakeStream() { return stream.TakeOutput(); }

 private:
  GlyphText glyphs{true};
  StreamTranscript stream{glyphs};
  std::string line;  // code page 437, as echoed
};

// Tells the page of every change of one run: the canvas needs a frame, the text may have changed.
class PageRun final : private ConsoleObserver {
 public:
  explicit PageRun(Console& console);
  ~PageRun() override;
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  // The end-of-run prompts shown when the browser took a key at `time` (ms on the page's clock,
  // as an event's timeStamp): a key taken before the prompt showed carries the count from before
  // it, so the console drops it however late the page hands it on.
  PromptCount PromptsSeenAt(double time) const;

  Console& console;
  PageScreen screen;
  PageText text;

 private:
  void OnConsoleEvent(const ConsoleEvent& event) override;

  PromptCount promptsBeforeEnd;
  double promptShownAt;  // when the end-of-run prompt showed; infinity until then
};

}  // namespace hollowmerle
