#include "console/console.h"

#include "console/line_editor.h"

namespace hollowmerle {

using Kind = ConsoleEvent::Kind;

Console::Console() = default;

void Console::SetColor(int foreground, int background) {
  Lock lock(mutex);
  BeginOperation(lock);
  screen.SetColor(foreground, background);
  ++version;  // only the cursor's colour shows it, and a line being read tells the observer
}

void Console::ClearScreen() {
  Lock lock(mutex);
  BeginOperation(lock);
  screen.Clear();
  Changed({Kind::Cleared});
}

void Console::PrintText(std::string_view text, bool endLine) {
  Lock lock(mutex);
  BeginOperation(lock);
  screen.Print(text, endLine);
  Changed({Kind::Printed, text, endLine});
}

std::string Console::ReadLine() {
  Lock lock(mutex);
  BeginOperation(lock);
  LineEditor editor;
  readingLine = true;
  Changed({Kind::LineStarted});
  for (;;) {
    const std::size_t before = editor.Line().size();
    const bool ended = editor.Feed(TakeKey(lock), screen);
    const std::string& line = editor.Line();
    if (ended) break;
    if (line.size() > before) {
      Changed({Kind::Echoed, std::string_view(line).substr(before)});
    } else if (line.size() < before) {
      Changed({Kind::Erased});
    }
  }
  readingLine = false;
  Changed({Kind::LineEnded, editor.Line()});
  return editor.Line();
}

std::string Console::PollKey() {
  Lock lock(mutex);
  BeginOperation(lock);
  TellKeyAwaited();  // a key wait, also when its key is queued already (text pasted ahead of it)
  if (queue.Empty()) {
    AwaitKey(lock, pollWait);
    BeginOperation(lock);
  }
  const auto key = PopKey();
  if (!key) return {};
  TakeRestOfLine(*key);
  return key->key.Text();
}

void Console::ShowEndPromptAndWait() {
  Lock lock(mutex);
  BeginOperation(lock);
  screen.WriteBottomRow(endPrompt);
  queue.Clear();
  held.clear();
  textLineOpen = skippingLine = false;
  ++promptsShown;
  Changed({Kind::EndPrompt, endPrompt});
  TakeKey(lock);
}

void Console::PressKey(Key key, KeySource source, PromptCount promptsSeen) {
  const Lock lock(mutex);
  if (promptsSeen < promptsShown) return;  // pressed before the end-of-run prompt showed
  textLineOpen = skippingLine = false;     // a key pressed alone answers a key wait alone
  if (!EndPause() || source == KeySource::Stream) {
    // A game reading a line takes every key; a full queue then means only that its thread ran late.
    const bool takingKeys = readingLine && held.size() < maxLineLength;
    Queue({key}, source == KeySource::Stream || takingKeys);
  }
  KeysCame();
}

void Console::PressText(std::span<const Key> keys, PromptCount promptsSeen, bool lineGoesOn) {
  const Lock lock(mutex);
  if (promptsSeen < promptsShown) return;  // read before the end-of-run prompt showed
  EndPause();
  bool inLine = textLineOpen;  // the next key goes on with a line begun before it
  for (const Key key : keys) {
    const bool ends = key == KeyOf(NamedKey::Enter);
    if (skippingLine) {
      skippingLine = !ends;  // the rest of a line that a key wait took
    } else {
      Queue({key, inLine}, true);
    }
    inLine = !ends;
  }
  textLineOpen = lineGoesOn && inLine;
  if (!textLineOpen) skippingLine = false;
  KeysCame();
}

bool Console::EndPause() {
  if (!paused) return false;
  paused = false;
  waitingForKey = false;  // the game is let go, and waits again only when it comes to a wait
  return true;
}

void Console::Queue(QueuedKey key, bool mayHold) {
  if (held.empty() && queue.Push(key)) return;
  if (mayHold) held.push_back(key);
}

void Console::KeysCame() {
  waiter->Notify();
  stateChanged.notify_all();
}

PromptCount Console::PromptsShown() const {
  const Lock lock(mutex);
  return promptsShown;
}

void Console::Pause() {
  const Lock lock(mutex);
  paused = true;
  stateChanged.notify_all();
}

void Console::Close() {
  const Lock lock(mutex);
  closed = true;
  waiter->Notify();
  stateChanged.notify_all();
}

bool Console::Snapshot(std::uint64_t& seen, ConsoleView& view) const {
  const Lock lock(mutex);
  if (seen == version) return false;
  seen = version;
  view.cells = screen.CellsView();
  view.cursorRow = screen.CursorRow();
  view.cursorColumn = screen.CursorColumn();
  view.cursorShown = readingLine;
  view.cursorColor = screen.Foreground();
  return true;
}

bool Console::Finished() const {
  const Lock lock(mutex);
  return finished;
}

void Console::SetObserver(ConsoleObserver* newObserver) {
  const Lock lock(mutex);
  observer = newObserver;
}

void Console::SetKeyWaiter(KeyWaiter* newWaiter) {
  const Lock lock(mutex);
  waiter = newWaiter ? newWaiter : &conditionWaiter;
}

bool Console::WaitUntilWaiting(std::chrono::milliseconds timeout) const {
  Lock lock(mutex);
  return stateChanged.wait_for(lock, timeout, [this] { return IsWaiting(); });
}

bool Console::Waiting() const {
  const Lock lock(mutex);
  return IsWaiting();
}

bool Console::ReadingLine() const {
  const Lock lock(mutex);
  return readingLine;
}

std::size_t Console::QueuedKeys() const {
  const Lock lock(mutex);
  return queue.Size();
}

std::size_t Console::HeldKeys() const {
  const Lock lock(mutex);
  return held.size();
}

Screen Console::ScreenCopy() const {
  const Lock lock(mutex);
  return screen;
}

void Console::MarkFinished() {
  const Lock lock(mutex);
  finished = true;
  readingLine = false;
  waitingForKey = false;
  ++version;
  stateChanged.notify_all();
  if (observer) observer->OnConsoleEvent({Kind::Ended});
}

void Console::BeginOperation(Lock& lock) {
  while (paused && !closed) {
    // Held by the pause, the game waits for the key that ends it.
    AwaitKey(lock, forever);
  }
  if (closed) throw RunEnded{};
}

Key Console::TakeKey(Lock& lock) {
  for (;;) {
    BeginOperation(lock);
    if (const auto key = PopKey()) return key->key;
    AwaitKey(lock, forever);
  }
}

void Console::AwaitKey(Lock& lock, std::chrono::milliseconds timeout) {
  waitingForKey = true;
  stateChanged.notify_all();
  TellKeyAwaited();
  waiter->Wait(lock, timeout);
  waitingForKey = false;
}

void Console::TellKeyAwaited() {
  if (keyAwaitedTold) return;
  keyAwaitedTold = true;
  if (observer) observer->OnConsoleEvent({Kind::KeyAwaited});
}

std::optional<QueuedKey> Console::PopKey() {
  const auto key = queue.Pop();
  if (!key) return key;
  keyAwaitedTold = false;
  if (!held.empty()) {
    queue.Push(held.front());
    held.pop_front();
  }
  return key;
}

void Console::TakeRestOfLine(QueuedKey first) {
  const Key enter = KeyOf(NamedKey::Enter);
  if (first.key == enter) return;
  while (queue.Front() != nullptr && queue.Front()->restOfLine) {
    if (PopKey()->key == enter) return;
  }
  // Everything pressed so far is taken: the line's rest, if it is still to come, goes too.
  skippingLine = textLineOpen && queue.Empty();
}

void Console::Changed(ConsoleEvent event) {
  ++version;
  keyAwaitedTold = false;
  if (observer) observer->OnConsoleEvent(event);
}

void Console::ConditionWaiter::Wait(Lock& lock, std::chrono::milliseconds) { arrived.wait(lock); }

void PlayGame(Console& console, const std::function<void(Console&)>& game) {
  try {
    game(console);
  } catch (const RunEnded&) {
  }
  console.MarkFinished();
}

GameThread::GameThread(Console& c, std::function<void(Console&)> game)
    : console(c), thread([this, game = std::move(game)] { PlayGame(console, game); }) {}

GameThread::~GameThread() {
  console.Close();
  thread.join();
}

void WaitForKey(GameConsole& console) {
  while (console.PollKey().empty()) {
  }
}

}  // namespace hollowmerle
