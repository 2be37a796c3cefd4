#include "web/web_page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "console/shown_view.h"
#include "raster/raster.h"
#include "stream/glyph_text.h"
#include "stream/stream_transcript.h"
#include "web/web_keys.h"

namespace hollowmerle {
namespace {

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
  void SetSteady(bool on) { shown.SetSteady(on); }
  // The 640x400 pixels, row by row; each pixel is R, G, B, A in memory, as canvas image data is.
  const std::uint32_t* Pixels() const { return pixels.data(); }

 private:
  ShownView shown;
  FrameRenderer renderer;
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

// The palette as canvas image data holds it: bytes R, G, B, A, read as a little-endian word.
MappedPalette CanvasPalette() {
  return MapPalette([](Rgb c) { return 0xFF000000u | std::uint32_t{c.blue} << 16 | c.green << 8 | c.red; });
}

// The run going on, for the functions the page calls.
PageRun* current = nullptr;

// Suspends the game until the page wakes it (a key or the end of the run).
EM_ASYNC_JS(void, PageWaitForKey, (), { await Module.page.keyWait(); });
// Ends the wait of PageWaitForKey, if one goes on.
EM_JS(void, PageWake, (), { Module.page.wake(); });
// Asks the page for an animation frame, in which it calls hm_draw.
EM_JS(void, PageRequestFrame, (), { Module.page.requestFrame(); });
// Tells the page that its text may have changed: the typed line or the game's text.
EM_JS(void, PageTextChanged, (), { Module.page.textChanged(); });
// Tells the page that a run has started, so it passes on the keys pressed before.
EM_JS(void, PageRunStarted, (), { Module.page.runStarted(); });
// Tells the page that the run is over and waits until the player asks to play again.
EM_ASYNC_JS(void, PageRunEnded, (), { await Module.page.runEnded(); });

}  // namespace

void BrowserKeyWaiter::Wait(Lock& lock, std::chrono::milliseconds) {
  lock.unlock();
  PageWaitForKey();
  lock.lock();
}

void BrowserKeyWaiter::Notify() { PageWake(); }

PageScreen::PageScreen(Console& console) : shown(console), renderer(CanvasPalette()) {}

bool PageScreen::Draw(double now) {
  if (!shown.Follow(now)) shown.Blink(now);
  const ConsoleView& view = shown.View();
  const bool cursorLit = shown.CursorLit();
  // The rows whose cells or cursor bar changed since the last frame bound what goes to the canvas.
  const int barRow = view.cursorShown && cursorLit ? view.cursorRow : -1;
  int top = screenRows, bottom = 0;
  for (int row = 0; row < screenRows; ++row) {
    const auto begin = std::size_t(row) * screenColumns;
    const bool changed = !everDrawn || row == barRow || row == shownBarRow ||
                         !std::equal(&view.cells[begin], &view.cells[begin] + screenColumns, &shownCells[begin]);
    if (changed) {
      top = std::min(top, row);
      bottom = row + 1;
    }
  }
  const bool drawn = renderer.Render(view, cursorLit, {pixels.data(), windowWidth});
  shownCells = view.cells;
  shownBarRow = barRow;
  everDrawn = true;
  dirtyTop = drawn ? top * glyphHeight : 0;
  dirtyBottom = drawn ? std::max(top, bottom) * glyphHeight : 0;
  return drawn;
}

int PageScreen::BlinkDelay(double now) const {
  const auto delay = shown.UntilBlink(now);
  return delay ? static_cast<int>(std::ceil(*delay)) : -1;
}

void PageText::Apply(const ConsoleEvent& event) {
  using Kind = ConsoleEvent::Kind;
  stream.Apply(event);
  switch (event.kind) {
    case Kind::LineStarted:
    case Kind::LineEnded: line.clear(); break;
    case Kind::Echoed: line += event.text; break;
    case Kind::Erased:
      if (!line.empty()) line.pop_back();
      break;
    default: break;
  }
}

std::string PageText::Line() const {
  std::string text;
  glyphs.Append(line, text);
  return text;
}

PageRun::PageRun(Console& c)
    : console(c),
      screen(c),
      promptsBeforeEnd(c.PromptsShown()),
      promptShownAt(std::numeric_limits<double>::infinity()) {
  console.SetObserver(this);
}

PageRun::~PageRun() { console.SetObserver(nullptr); }

PromptCount PageRun::PromptsSeenAt(double time) const {
  return time < promptShownAt ? promptsBeforeEnd : Console::pressedNow;
}

void PageRun::OnConsoleEvent(const ConsoleEvent& event) {
  text.Apply(event);
  if (event.kind == ConsoleEvent::Kind::EndPrompt) {
    promptShownAt = emscripten_get_now();
  }
  PageRequestFrame();
  PageTextChanged();
}

int RunInPage(const std::function<void(Console&)>& game) {
  BrowserKeyWaiter waiter;
  for (;;) {
    Console console;
    console.SetKeyWaiter(&waiter);
    const auto run = std::make_unique<PageRun>(console);  // its pixels are too big for the stack
    current = run.get();
    PageRunStarted();
    PlayGame(console, game);
    PageRequestFrame();
    PageRunEnded();
    current = nullptr;
  }
}

}  // namespace hollowmerle

using hollowmerle::current;

// The functions the page's script calls.
extern "C" {

// A key press, by its KeyboardEvent.key, that the browser took at `time` (the event's timeStamp);
// keys the game has no use for are dropped. `stream` is 1 for a key that may not be dropped: part
// of an edit of the field.
EMSCRIPTEN_KEEPALIVE void hm_key(const char* key, int stream, double time) {
  if (current == nullptr) return;
  const auto source = stream != 0 ? hollowmerle::KeySource::Stream : hollowmerle::KeySource::Keyboard;
  if (const auto translated = hollowmerle::TranslateWebKey(key))
    current->console.PressKey(*translated, source, current->PromptsSeenAt(time));
}

// Keys typed into the command field as text (what was typed while the page loaded, what an edit
// of the field added), taken by the browser at `time`: each character a key, never dropped.
EMSCRIPTEN_KEEPALIVE void hm_text(const char* text, double time) {
  if (current == nullptr) return;
  for (const auto key : hollowmerle::TranslateWebText(text)) {
    current->console.PressKey(key, hollowmerle::KeySource::Stream, current->PromptsSeenAt(time));
  }
}

// Text that arrived as one piece (a paste, a drop, a soft keyboard's word, a touch button's
// command), taken by the browser at `time`: a key wait takes its first line whole.
EMSCRIPTEN_KEEPALIVE void hm_piece(const char* text, double time) {
  if (current == nullptr) return;
  current->console.PressText(hollowmerle::TranslateWebText(text), current->PromptsSeenAt(time));
}

// Reduced motion: 1 keeps the cursor lit and steady, 0 lets it blink.
EMSCRIPTEN_KEEPALIVE void hm_steady_cursor(int steady) {
  if (current != nullptr) current->screen.SetSteady(steady != 0);
}

// The line the game holds while it reads one, in UTF-8, for the command field.
EMSCRIPTEN_KEEPALIVE const char* hm_line() {
  static std::string line;
  line = current != nullptr ? current->text.Line() : std::string{};
  return line.c_str();
}

// The game's text since the last call, as the terminal's stream prints it, in UTF-8.
EMSCRIPTEN_KEEPALIVE const char* hm_stream() {
  static std::string text;
  text = current != nullptr ? current->text.TakeStream() : std::string{};
  return text.c_str();
}

// 1 while the game reads a line, so a tap only focuses the field.
EMSCRIPTEN_KEEPALIVE int hm_reading_line() { return current != nullptr && current->console.ReadingLine() ? 1 : 0; }

// The page's own action for a KeyboardEvent.key with Control and Alt as held: "full screen",
// "pause", "end" or "" for a key of the game's.
EMSCRIPTEN_KEEPALIVE const char* hm_action(const char* key, int control, int alt) {
  const auto action = hollowmerle::WebActionOf(key, control != 0, alt != 0);
  if (!action) return "";
  switch (*action) {
    case hollowmerle::FrontEndAction::ToggleFullScreen: return "full screen";
    case hollowmerle::FrontEndAction::Pause: return "pause";
    case hollowmerle::FrontEndAction::EndRun: return "end";
  }
  return "";
}

// The Pause key: holds the game until the next key.
EMSCRIPTEN_KEEPALIVE void hm_pause() {
  if (current != nullptr) current->console.Pause();
}

// Ctrl+Break: ends the run at once.
EMSCRIPTEN_KEEPALIVE void hm_close() {
  if (current != nullptr) current->console.Close();
}

// Draws what changed at time `now` (ms); 1 when the pixels changed.
EMSCRIPTEN_KEEPALIVE int hm_draw(double now) { return current != nullptr && current->screen.Draw(now) ? 1 : 0; }

// The ms until the cursor blinks next, or -1 while no cursor is shown or it is steady.
EMSCRIPTEN_KEEPALIVE int hm_blink_delay(double now) {
  return current != nullptr ? current->screen.BlinkDelay(now) : -1;
}

// The pixel rows the last hm_draw changed, from the first up to, not including, the second.
EMSCRIPTEN_KEEPALIVE int hm_dirty_top() { return current != nullptr ? current->screen.DirtyTop() : 0; }
EMSCRIPTEN_KEEPALIVE int hm_dirty_bottom() { return current != nullptr ? current->screen.DirtyBottom() : 0; }

// Where the 640x400 pixels are in the module's memory.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* hm_pixels() {
  return current != nullptr ? current->screen.Pixels() : nullptr;
}

// 1 while the game waits for a key with nothing queued or held, or is paused, or once the run is over.
EMSCRIPTEN_KEEPALIVE int hm_waiting() { return current == nullptr || current->console.Waiting() ? 1 : 0; }
}
