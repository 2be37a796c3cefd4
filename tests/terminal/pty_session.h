// A program run on a pseudo-terminal of its own, as a player's terminal would run it: the test
// writes what the player types, reads what the program prints, and sees the terminal's settings.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace hollowmerle::test {

class PtySession {
 public:
  // Starts argv on a new terminal of the given size, with `environment` added to this one's.
  PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int rows = 25,
             int columns = 80);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes as the terminal would send them.
  void Send(std::string_view bytes);
  // Reads output until it contains `text` after byte `from`, or the timeout; true when it came.
  bool WaitFor(std::string_view text, std::size_t from = 0,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads what comes within `quiet` of silence.
  void Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
  // Waits until the program has done all it was given and sleeps, then reads what it printed.
  void Settle();
  // Everything the program printed so far.
  const std::string& Output() const { return output; }
  // The terminal's settings as they stand now, as `stty -g` prints them.
  std::string Settings() const;
  // The settings when the session started, before the program ran.
  const std::string& SettingsBefore() const { return before; }
  // Changes the terminal's size, which sends SIGWINCH to the program.
  void Resize(int rows, int columns);
  // Sends the program a signal.
  void Signal(int signal);
  // Closes the terminal's side the test holds, as a terminal window closed; nothing is read after it.
  void Hangup();
  // Waits for the program to end; its exit status, or nothing when it was killed or is still running.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The program's process, and the terminal's side the test holds.
  pid_t Pid() const { return program->Pid(); }
  int Master() const { return master; }

 private:
  // Reads what is there within `wait`; false when nothing came.
  bool ReadSome(std::chrono::milliseconds wait);

  int master = -1;
  std::unique_ptr<ChildProcess> program;
  std::string output;
  std::string before;
};

// The switches of the terminal's bracketed-paste mode, as a program writes them.
inline constexpr std::string_view pasteModeOn = "\x1b[?2004h", pasteModeOff = "\x1b[?2004l";
// `text` without the switches of the bracketed-paste mode, of which the terminal shows nothing.
std::string WithoutPasteSwitches(std::string_view text);
// The last switch of the bracketed-paste mode in `text`; "" when there is none.
std::string_view LastPasteSwitch(std::string_view text);

// termios as `stty -g` writes it: the four flag words and the control characters, in hexadecimal.
std::string SttyString(const termios& t);

}  // namespace hollowmerle::test
