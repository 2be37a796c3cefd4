// The loop that both terminal front ends run, the stream of lines and the screen through curses:
// it notes the count of prompts, reads the input, gives the game what was typed or pasted, and
// has the front end show what changed; and it acts on the job-control signals.
//
// The game runs on a thread of its own; this thread sleeps in poll() on the input, the console's
// wake-up descriptor and the signal pipe, so a game that waits costs no wake-ups at all. What is
// typed goes to the console as keys that must arrive whole (KeySource::Stream), a paste and each
// piped line as text that arrives as one piece (Console::PressText), all with the count of
// prompts noted before the read; the console holds what its 15-key queue has no room for, and
// more input is read only once nothing is held.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/termination.h"
#include "terminal/key_decoder.h"
#include "terminal/piped_lines.h"
#include "terminal/terminal.h"
#include "terminal/tty.h"

namespace hollowmerle {

// Prints the reason a run cannot start, and gives the status of that.
int StartError(const char* what, int error);

class TerminalLoop {
 public:
  virtual ~TerminalLoop() = default;
  TerminalLoop(const TerminalLoop&) = delete;
  TerminalLoop& operator=(const TerminalLoop&) = delete;

  // Sets the terminal up, plays the game until the run ends and returns the exit status: 0 at
  // every end of a run, 1 when it cannot start or its input or output failed.
  int Run(const std::function<void(Console&)>& game);

 protected:
  // Sleeps on `wake`, which the console's events make readable.
  TerminalLoop(const TerminalOptions& options, const WakeUp& wake);

  // --- What a front end does in the loop ---

  // Takes the terminal for the run; false, after a message on standard error, when it cannot.
  virtual bool Start() = 0;
  // Told each event first, on the game's thread (see ConsoleObserver).
  virtual void Observe(const ConsoleEvent&) {}
  // Shows what changed since the last call; false once the output is gone, which ends the run.
  virtual bool Show() = 0;
  // True when what the player typed is to reach the game; a front end that says no may tell them so.
  virtual bool TakesKeys() { return true; }
  // Gives the terminal back for a stop, and takes it again once the process is continued.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The terminal's size changed.
  virtual void Resized() {}
  // The longest the loop sleeps with nothing coming, or -1 for no limit; Idle() when it did.
  virtual int LongestSleep() const { return -1; }
  virtual void Idle() {}
  // After the run: what the front end leaves on the terminal.
  virtual void Finish() {}

  // The signals taken from the pipe by a wait of the front end's own (a write to a full output):
  // the loop acts on them next.
  std::string& TakenSignals() { return signalsRead; }
  // The run fails: it ends with status 1.
  void Failed() { status = 1; }

  const TerminalOptions& options;
  const bool interactive;  // the input is a terminal: keys; otherwise lines
  TerminalMode mode;       // destroyed last: the terminal's settings come back on every way out
  Console console;
  KeyDecoder decoder;  // a terminal's keys

 private:
  // Told on the game thread what happened; notes what the loop must act on and wakes it.
  class Observer final : public ConsoleObserver {
   public:
    // What happened since the last Take.
    struct Taken {
      bool endPrompt = false;  // the end-of-run prompt was shown
      bool ended = false;      // the run is over
    };
    Observer(TerminalLoop& loop, ConsoleObserver* tap, const WakeUp& wake) : loop(loop), tap(tap), wake(wake) {}
    void OnConsoleEvent(const ConsoleEvent& event) override;
    // Takes what happened since the last call and clears the wake-up.
    Taken Take();
    // The descriptor that becomes readable when something happened.
    int Fd() const { return wake.Fd(); }

   private:
    TerminalLoop& loop;
    ConsoleObserver* tap;
    const WakeUp& wake;
    std::mutex mutex;
    Taken taken;
  };

  // Runs until the run ends, a signal asks to stop, the input ends or the output is gone.
  void Loop();
  // True when the input is to be read now.
  bool WantsInput() const;
  // Sleeps until input, a change of the console, a signal, or the end of a lone Escape's wait;
  // what is read then carries `stamp`. False when the run is to end.
  bool Wait(PromptCount stamp);
  // Reads what the input has; false when the run is to end: a terminal's input gone, or an error.
  bool ReadInput(short revents, PromptCount stamp);
  // Gives the game what was typed and pasted, read after `stamp` was taken.
  void Deliver(const std::vector<KeyRun>& runs, PromptCount stamp);
  // Acts on the job-control signals that came: a stop, a continuation, a new size.
  void JobControl();
  // Takes the terminal again after the process was stopped.
  void Continued();

  BracketedPaste paste;  // on while the game has the terminal
  Observer observer;
  PipedLines piped;             // the input's lines, when it is not a terminal
  PromptCount escapeStamp = 0;  // the stamp of the read that began a sequence under way
  std::chrono::steady_clock::time_point lastInput;
  bool inputEnded = false;
  unsigned stopsSeen = 0;         // SIGTSTPs taken from the pipe
  unsigned stopsAnswered = 0;     // SIGTSTPs that a stop of ours answered
  unsigned ownContinuations = 0;  // SIGCONTs that ended a stop of ours, taken care of already
  std::string signalsRead;        // signals taken from the pipe, not acted on yet
  int status = 0;
};

}  // namespace hollowmerle
