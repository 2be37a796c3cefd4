#include "web/web_page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "web/web_keys.h"

namespace hollowmerle {
namespace {

// The palette as canvas image data holds it: bytes R, G, B, A, read as a little-endian word.
MappedPalette CanvasPalette() {
  MappedPalette mapped;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const std::uint32_t rgb = cgaPalette[i];
    mapped[i] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
  return mapped;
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
// Tells the page that the end-of-run prompt is shown, so it drops the key presses made before.
EM_JS(void, PageEndPrompt, (), { Module.page.endPrompt(); });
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

PageScreen::PageScreen(Console& c) : console(c), renderer(CanvasPalette()) {}

bool PageScreen::Draw(double now) {
  if (console.Snapshot(viewVersion, view) && view.cursorShown) {
    blink.Restart(now);  // typing keeps the cursor lit
  } else if (view.cursorShown) {
    blink.Advance(now);
  }
  const bool cursorLit = blink.Lit();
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
  if (!view.cursorShown) return -1;
  return static_cast<int>(std::ceil(blink.Delay(now)));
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

PageRun::PageRun(Console& c) : console(c), screen(c) { console.SetObserver(this); }

PageRun::~PageRun() { console.SetObserver(nullptr); }

void PageRun::OnConsoleEvent(const ConsoleEvent& event) {
  text.Apply(event);
  if (event.kind == ConsoleEvent::Kind::EndPrompt) PageEndPrompt();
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

namespace {

// The stamp the page passes: one from hm_stamp, or a negative number for a key pressed as it is reported.
hollowmerle::PromptCount StampOf(double stamp) {
  return stamp < 0 ? hollowmerle::Console::pressedNow : static_cast<hollowmerle::PromptCount>(stamp);
}

}  // namespace

// The stamp for the keys of the event the page is about to handle.
EMSCRIPTEN_KEEPALIVE double hm_stamp() {
  return current != nullptr ? static_cast<double>(current->console.PromptsShown()) : 0;
}

// A key press, by its KeyboardEvent.key; keys the game has no use for are dropped. `stream` is 1
// for a key that may not be dropped: pressed while the page loaded, or part of an edit of the field.
EMSCRIPTEN_KEEPALIVE void hm_key(const char* key, int stream, double stamp) {
  if (current == nullptr) return;
  const auto source = stream != 0 ? hollowmerle::KeySource::Stream : hollowmerle::KeySource::Keyboard;
  if (const auto translated = hollowmerle::TranslateWebKey(key))
    current->console.PressKey(*translated, source, StampOf(stamp));
}

// Text put in the command field (a soft keyboard's, an input method's, a paste): typed whole.
EMSCRIPTEN_KEEPALIVE void hm_text(const char* text, double stamp) {
  if (current == nullptr) return;
  for (const auto key : hollowmerle::TranslateWebText(text)) {
    current->console.PressKey(key, hollowmerle::KeySource::Stream, StampOf(stamp));
  }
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

// The ms until the cursor blinks next, or -1 while no cursor is shown.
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
