// The text console the game runs on: the operations the game calls, and the side a front end drives.
//
// The game calls the first group on its own thread; each call blocks that thread until done.
// A front end (the SDL window, or the headless driver of the tests) runs on another thread:
// it feeds keys with PressKey, Pause and Close, takes a copy of what to draw with Snapshot,
// and is woken through the callback given to SetWakeUp whenever that copy would differ or
// the run has ended. Everything shared is guarded by one lock inside the console.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console/key.h"
#include "console/key_queue.h"
#include "console/screen.h"

namespace hollowmerle {

// Thrown out of the game's console call once the run is over; the game thread's entry catches it.
struct RunEnded {};

// What a front end draws.
struct ConsoleView {
  Cells cells;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorShown = false;      // only while ReadLine waits for keys
  std::uint8_t cursorColor = 7;  // the current foreground colour
};

class Console {
 public:
  // How long PollKey waits on an empty queue before it returns nothing; a key ends the wait at once.
  static constexpr std::chrono::milliseconds pollWait{100};

  // --- The game's operations ---

  // Sets the colours of later output and clears.
  void SetColor(int foreground, int background);
  // Fills the screen with spaces in the current colours; cursor to row 1, column 1.
  void ClearScreen();
  // Writes text at the cursor; endLine then moves to column 1 of the next row.
  void PrintText(std::string_view text, bool endLine);
  // Echoes and edits typed keys at the cursor until Enter; returns the line as typed.
  std::string ReadLine();
  // The oldest queued key as text ("" when none came): one character, or 0 and a scan code.
  std::string PollKey();
  // Shows "Press any key to continue" on row 25, waits for a new key and ends the run.
  [[noreturn]] void EndProgram();

  // --- The front end's side ---

  // Queues a key the player pressed; dropped when the queue is full. While paused, the key only ends the pause.
  void PressKey(Key key);
  // Halts the game until the next key.
  void Pause();
  // Ends the run at once: the game's current or next console call throws RunEnded.
  void Close();
  // Copies what to draw into view when it changed since `version`, which it then updates.
  bool Snapshot(std::uint64_t& version, ConsoleView& view) const;
  // True once the game's thread is done: the run ended through EndProgram or Close.
  bool Finished() const;
  // Sets the callback run (on the game's thread, under the console's lock) after every change a front end sees.
  void SetWakeUp(std::function<void()> wakeUp);

  // --- For drivers that feed keys and read the screen back ---

  // Waits until the game waits for a key with nothing queued, or has finished; false on timeout.
  bool WaitUntilWaiting(std::chrono::milliseconds timeout) const;
  // The number of keys queued and not yet taken.
  std::size_t QueuedKeys() const;
  // A copy of the screen as it stands.
  Screen ScreenCopy() const;

 private:
  friend class GameThread;
  void MarkFinished();

  using Lock = std::unique_lock<std::mutex>;
  // Starts a game operation: holds while paused, throws once the run is over.
  void Enter(Lock& lock);
  // Removes the oldest key, waiting for one as long as it takes.
  Key TakeKey(Lock& lock);
  // Marks the view as changed and wakes the front end.
  void Changed();

  mutable std::mutex mutex;
  std::condition_variable keyArrived;            // the game waits on it
  mutable std::condition_variable stateChanged;  // drivers wait on it
  std::function<void()> wakeUp;

  Screen screen;
  KeyQueue queue;
  std::uint64_t version = 1;
  bool readingLine = false;
  bool waitingForKey = false;
  bool paused = false;
  bool closed = false;
  bool finished = false;
};

// Runs the game on a thread of its own for as long as the run lasts.
class GameThread {
 public:
  GameThread(Console& console, std::function<void(Console&)> game);
  // Closes the console if the run still goes on, and joins the thread.
  ~GameThread();
  GameThread(const GameThread&) = delete;
  GameThread& operator=(const GameThread&) = delete;

 private:
  Console& console;
  std::thread thread;
};

// The game's one key wait: polls until a key comes, and throws the key away.
void WaitForKey(Console& console);

}  // namespace hollowmerle
