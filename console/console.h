// The text console the game runs on: the game's operations (console/game_console.h), the side a
// front end drives, and the side a test driver reads back.
//
// The front-end contract
// ----------------------
// The game calls the game's operations on its own thread (the game thread); each call blocks
// that thread until done. A front end (the SDL window, the terminal, the page in a browser, the
// headless driver of the tests) only reports what the player pressed and draws what the console
// shows; every rule of keys is kept here:
//
//   * Keys. PressKey reports one key, with where it came from (KeySource). The game takes keys
//     from a queue of 15. A Keyboard key that finds the queue full is dropped, as a keyboard
//     buffer drops it, while the game takes no keys. While the game reads a line (ReadLine, not
//     paused) it takes every key as it comes, and a full queue means only that its thread ran
//     late: a Keyboard key is then held as a Stream key is, up to a line's worth (maxLineLength)
//     held. A Stream key (typed text that must arrive whole: piped or pasted input, keys pressed
//     while the page loaded) is never dropped: past a full queue the console holds it, in order,
//     and moves it into the queue as the game takes keys (HeldKeys counts them). A stream front
//     end reads more of its input only while HeldKeys is 0, so nothing grows without bound. No
//     front end keeps keys of its own for later.
//   * Text. PressText reports text that arrived as one piece (a piped line, a paste, a drop, a
//     soft keyboard's insert of several characters) as Stream keys. ReadLine takes it key by key,
//     as typed. A key wait (PollKey) takes a line of it whole: the line's first key answers the
//     wait, and the rest of the line, up to and with its Enter, goes with it; the next line is
//     left for the game's next wait. A key pressed alone (PressKey) answers a key wait alone. A
//     front end that hands over a long line a part at a time says so (lineGoesOn) for every part
//     but the last, and the line stays one line.
//   * Pause. Pause halts the game at its next operation until the next key, which ends the
//     pause. A Keyboard key that ends it is not queued; a Stream key or text that ends it is,
//     since it must arrive whole. The keys queued before it stay queued. Once the pause has
//     ended, the game counts as waiting again only when it waits anew.
//   * The end-of-run prompt. EndProgram drops every key queued or held, and every key pressed
//     before the prompt was shown: a front end notes PromptsShown before it reads keys from its
//     system and passes that count with each of them, so a key read before the prompt but
//     reported after it is dropped too. The game then waits for a key pressed after the prompt.
//   * Waiting. The game waits when it waits for a key with nothing queued or held, when a pause
//     holds it (whatever is queued), or when the run is over. Every change of that state (a key,
//     a pause, Close, a wait beginning) wakes WaitUntilWaiting.
//
// Threads:
//
//   * PressKey, PressText, Pause and Close may be called from any thread. They never block for
//     longer than the console's lock is held by a game operation (a few microseconds).
//   * Snapshot, ScreenCopy, QueuedKeys, HeldKeys, PromptsShown, Finished and WaitUntilWaiting may
//     be called from any thread but the game thread's observer callback; each takes the lock for
//     a copy and returns.
//   * The observer given to SetObserver is told, on the game thread and under the console's lock,
//     what happened (see ConsoleEvent). It must not call back into the console: it records the
//     event or wakes the front end's own thread, which then takes a Snapshot. It is told:
//       Cleared     after ClearScreen (SetColor changes no cell and tells nothing),
//       Printed     after PrintText, with the text and whether the line was ended,
//       LineStarted when ReadLine begins to wait for keys (the cursor is shown),
//       Echoed      after a typed key changed the line (text: what was put on the screen),
//       Erased      after Backspace removed the last character,
//       LineEnded   when Enter ended the line (text: the line as typed),
//       EndPrompt   when EndProgram has shown its prompt and dropped the keys pressed before it;
//                   a front end drops too the key presses still in its system's queue,
//       KeyAwaited  once when the game comes to a key wait (once per wait, however often the
//                   game polls, and also when the key is queued already), and when it starts to
//                   wait with nothing queued at EndProgram's prompt and while a pause holds it,
//       Ended       once, last, when the run is over (through EndProgram or Close).
//
// How the game thread waits is the KeyWaiter's business: by default it sleeps on a condition
// variable until PressKey or Close notifies it, however often the game polls (the game's one
// poll is WaitForKey's loop, which goes on until a key comes, so an idle game never wakes); every
// front end and test runs that wait. A page without threads gives one that yields to the browser.
// Everything shared is guarded by one lock inside the console.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "console/game_console.h"
#include "console/key.h"
#include "console/key_queue.h"
#include "console/screen.h"

namespace hollowmerle {

// Where a key came from, which decides what happens to it when the queue is full.
enum class KeySource {
  Keyboard,  // keys pressed live: dropped when the queue is full
  Stream,    // text that must arrive whole: held in order until the queue has room
};

// A count of end-of-run prompts shown (not a time): what a front end notes before it reads keys.
using PromptCount = std::uint64_t;

// What a front end draws.
struct ConsoleView {
  Cells cells;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorShown = false;      // only while ReadLine waits for keys
  std::uint8_t cursorColor = 7;  // the current foreground colour
};

// What happened in the console, as its observer is told.
struct ConsoleEvent {
  enum class Kind { Cleared, Printed, LineStarted, Echoed, Erased, LineEnded, EndPrompt, KeyAwaited, Ended };
  Kind kind;
  std::string_view text = {};  // Printed, Echoed, LineEnded: see the contract above
  bool endLine = false;        // Printed: the line was ended
};

// Told of every change a front end may want to show; see the contract above.
class ConsoleObserver {
 public:
  virtual ~ConsoleObserver() = default;
  virtual void OnConsoleEvent(const ConsoleEvent& event) = 0;
};

// How the game thread waits for keys while it holds the console's lock.
class KeyWaiter {
 public:
  using Lock = std::unique_lock<std::mutex>;
  virtual ~KeyWaiter() = default;
  // Releases the lock until Notify (it may return early), then takes it again. `timeout` is how
  // long a waiter that polls may wait at most; the console's own waiter waits for Notify alone.
  virtual void Wait(Lock& lock, std::chrono::milliseconds timeout) = 0;
  // Ends a Wait; called under the lock.
  virtual void Notify() = 0;
};

class Console final : public GameConsole {
 public:
  // The longest a waiter that polls waits in PollKey on an empty queue before it returns nothing;
  // the console's own waiter waits for the key, and a key ends any wait at once.
  static constexpr std::chrono::milliseconds pollWait{100};
  // The count of a key pressed as it is reported: after every prompt shown so far.
  static constexpr PromptCount pressedNow = ~PromptCount{0};
  // A wait with no end but a key or Close.
  static constexpr std::chrono::milliseconds forever = std::chrono::milliseconds::max();

  Console();

  // --- The game's operations (see console/game_console.h) ---

  void SetColor(int foreground, int background) override;
  void ClearScreen() override;
  void PrintText(std::string_view text, bool endLine) override;
  std::string ReadLine() override;
  std::string PollKey() override;

  // --- The front end's side ---

  // Reports a key read from the system when `promptsSeen` prompts had been shown (see the contract above).
  void PressKey(Key key, KeySource source = KeySource::Keyboard, PromptCount promptsSeen = pressedNow);
  // Reports text that arrived as one piece, read when `promptsSeen` prompts had been shown: Stream keys, of which a
  // key wait takes a whole line; `lineGoesOn` when the last line goes on in the next call.
  void PressText(std::span<const Key> keys, PromptCount promptsSeen = pressedNow, bool lineGoesOn = false);
  // The number of end-of-run prompts shown so far, to pass with the keys a front end is about to read.
  PromptCount PromptsShown() const;
  // Halts the game at its next operation until the next key: a Keyboard key that ends the pause is
  // not queued, Stream keys and text are.
  void Pause();
  // Ends the run at once: the game's current or next console call throws RunEnded.
  void Close();
  // Copies what to draw into view when it changed since `version`, which it then updates.
  bool Snapshot(std::uint64_t& version, ConsoleView& view) const;
  // True once the game's thread is done: the run ended through EndProgram or Close.
  bool Finished() const;
  // Sets the observer told of every change (nullptr for none); it must outlive its use.
  void SetObserver(ConsoleObserver* observer);
  // Sets how the game thread waits (nullptr for the console's own); before the game takes a key.
  void SetKeyWaiter(KeyWaiter* waiter);

  // --- For drivers that feed keys and read the screen back ---

  // Waits until Waiting is true; false on timeout.
  bool WaitUntilWaiting(std::chrono::milliseconds timeout) const;
  // True when the game waits for a key with nothing queued or held, is held by a pause, or has finished.
  bool Waiting() const;
  // True while ReadLine waits for keys.
  bool ReadingLine() const;
  // The number of keys queued and not yet taken.
  std::size_t QueuedKeys() const;
  // The number of keys held until the queue has room (Stream keys, and Keyboard keys while a line is read).
  std::size_t HeldKeys() const;
  // A copy of the screen as it stands.
  Screen ScreenCopy() const;

 private:
  void ShowEndPromptAndWait() override;
  friend void PlayGame(Console& console, const std::function<void(Console&)>& game);
  void MarkFinished();

  using Lock = std::unique_lock<std::mutex>;
  // Starts a game operation: holds while paused, throws once the run is over.
  void BeginOperation(Lock& lock);
  // Removes the oldest key, waiting for one as long as it takes.
  Key TakeKey(Lock& lock);
  // Waits for a key or Close for up to `timeout`, telling the observer once that a key is awaited.
  void AwaitKey(Lock& lock, std::chrono::milliseconds timeout);
  // Tells the observer once per wait that a key is awaited.
  void TellKeyAwaited();
  // Ends a pause, if one holds the game; true when it did.
  bool EndPause();
  // Queues a key, or holds it past a full queue when `mayHold`; otherwise it is dropped.
  void Queue(QueuedKey key, bool mayHold);
  // Wakes the game and the drivers after keys came.
  void KeysCame();
  // Removes the oldest queued key, moving the oldest held key into the room it leaves.
  std::optional<QueuedKey> PopKey();
  // After a key wait took `first`, takes the rest of its line of text, up to and with its Enter.
  void TakeRestOfLine(QueuedKey first);
  // Marks the view as changed and tells the observer.
  void Changed(ConsoleEvent event);
  bool IsWaiting() const { return finished || (!closed && waitingForKey && (paused || queue.Empty())); }

  // The console's own KeyWaiter: a condition variable that PressKey, PressText and Close notify.
  class ConditionWaiter final : public KeyWaiter {
   public:
    void Wait(Lock& lock, std::chrono::milliseconds timeout) override;
    void Notify() override { arrived.notify_all(); }

   private:
    std::condition_variable arrived;
  };

  mutable std::mutex mutex;
  mutable std::condition_variable stateChanged;  // drivers wait on it
  ConditionWaiter conditionWaiter;
  KeyWaiter* waiter = &conditionWaiter;
  ConsoleObserver* observer = nullptr;

  Screen screen;
  KeyQueue queue;
  std::deque<QueuedKey> held;    // keys waiting for room in the queue
  PromptCount promptsShown = 0;  // end-of-run prompts shown so far
  bool textLineOpen = false;     // the last text's last line goes on in the next PressText
  bool skippingLine = false;     // a key wait took a line whose rest is still to come
  std::uint64_t version = 1;
  bool readingLine = false;
  bool waitingForKey = false;
  bool keyAwaitedTold = false;  // KeyAwaited was told for the wait going on
  bool paused = false;
  bool closed = false;
  bool finished = false;
};

// Plays `game` on the calling thread until the run ends, then marks the console finished.
void PlayGame(Console& console, const std::function<void(Console&)>& game);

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

}  // namespace hollowmerle
