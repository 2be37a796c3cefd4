#include "console/console.h"

#include "console/line_editor.h"

namespace hollowmerle {

void Console::SetColor(int foreground, int background) {
  Lock lock(mutex);
  Enter(lock);
  screen.SetColor(foreground, background);
  Changed();
}

void Console::ClearScreen() {
  Lock lock(mutex);
  Enter(lock);
  screen.Clear();
  Changed();
}

void Console::PrintText(std::string_view text, bool endLine) {
  Lock lock(mutex);
  Enter(lock);
  screen.Print(text, endLine);
  Changed();
}

std::string Console::ReadLine() {
  Lock lock(mutex);
  Enter(lock);
  LineEditor editor;
  readingLine = true;
  Changed();
  while (!editor.Feed(TakeKey(lock), screen)) Changed();
  readingLine = false;
  Changed();
  return editor.Line();
}

std::string Console::PollKey() {
  Lock lock(mutex);
  Enter(lock);
  if (queue.Empty()) {
    waitingForKey = true;
    stateChanged.notify_all();
    keyArrived.wait_for(lock, pollWait, [this] { return closed || !queue.Empty(); });
    waitingForKey = false;
    Enter(lock);
  }
  const auto key = queue.Pop();
  return key ? key->Text() : std::string{};
}

void Console::EndProgram() {
  Lock lock(mutex);
  Enter(lock);
  screen.WriteBottomRow("Press any key to continue");
  queue.Clear();
  Changed();
  TakeKey(lock);
  throw RunEnded{};
}

void Console::PressKey(Key key) {
  const Lock lock(mutex);
  if (paused) {
    paused = false;
  } else {
    queue.Push(key);
  }
  keyArrived.notify_all();
  stateChanged.notify_all();
}

void Console::Pause() {
  const Lock lock(mutex);
  paused = true;
}

void Console::Close() {
  const Lock lock(mutex);
  closed = true;
  keyArrived.notify_all();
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

void Console::SetWakeUp(std::function<void()> callback) {
  const Lock lock(mutex);
  wakeUp = std::move(callback);
}

bool Console::WaitUntilWaiting(std::chrono::milliseconds timeout) const {
  Lock lock(mutex);
  return stateChanged.wait_for(lock, timeout,
                               [this] { return finished || (!closed && waitingForKey && queue.Empty()); });
}

std::size_t Console::QueuedKeys() const {
  const Lock lock(mutex);
  return queue.Size();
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
  stateChanged.notify_all();
  if (wakeUp) wakeUp();
}

void Console::Enter(Lock& lock) {
  if (paused && !closed) {
    // Held by the pause, the game waits for the key that ends it.
    waitingForKey = true;
    stateChanged.notify_all();
    keyArrived.wait(lock, [this] { return closed || !paused; });
    waitingForKey = false;
  }
  if (closed) throw RunEnded{};
}

Key Console::TakeKey(Lock& lock) {
  for (;;) {
    Enter(lock);
    if (const auto key = queue.Pop()) return *key;
    waitingForKey = true;
    stateChanged.notify_all();
    keyArrived.wait(lock);
    waitingForKey = false;
  }
}

void Console::Changed() {
  ++version;
  if (wakeUp) wakeUp();
}

GameThread::GameThread(Console& c, std::function<void(Console&)> game)
    : console(c), thread([this, game = std::move(game)] {
        try {
          game(console);
        } catch (const RunEnded&) {
        }
        console.MarkFinished();
      }) {}

GameThread::~GameThread() {
  console.Close();
  thread.join();
}

void WaitForKey(Console& console) {
  while (console.PollKey().empty()) {
  }
}

}  // namespace hollowmerle
