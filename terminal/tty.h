// The terminal's settings and the job-control signals of the terminal front end.
#pragma once

#include <termios.h>

namespace hollowmerle {

// Puts a terminal into the mode the game reads keys in and restores the settings it found.
// Raw input (no echo, no canonical mode, no IXON, CR not turned into LF) with signals kept, so
// Ctrl+C and Ctrl+Z work; Ctrl+\ is a plain key, so nothing ends the process behind its back.
class TerminalMode {
 public:
  explicit TerminalMode(int fd);
  // Restores the settings found.
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // True when fd is a terminal whose settings were saved.
  bool Saved() const { return saved; }
  // Sets the game's mode on top of the saved settings.
  void Raw();
  // Takes away what the game's mode needs on top of the settings in force now (for curses' mode).
  void Tighten();
  // Puts the saved settings back.
  void Restore();

 private:
  int fd;
  bool saved = false;
  termios original{};
};

// The terminal's bracketed-paste mode: while it is on, the terminal marks a paste (ESC [ 200 ~
// before it, ESC [ 201 ~ after it), so the game can take it as text that arrived as one piece.
// It is used only where the input and the output are the same terminal, through a descriptor of
// its own that never blocks, so no way out waits on a stalled terminal; it is turned off on
// destruction, and should the process end through std::terminate.
class BracketedPaste {
 public:
  BracketedPaste(int input, int output);
  // Turns the mode off, if on.
  ~BracketedPaste();
  BracketedPaste(const BracketedPaste&) = delete;
  BracketedPaste& operator=(const BracketedPaste&) = delete;

  // Turns the mode on, also when it is on already as far as this process knows.
  void On();
  // Turns the mode off, if on.
  void Off();

 private:
  int fd = -1;  // -1 where the mode is not used
  bool on = false;
};

// Catches SIGTSTP, SIGCONT and SIGWINCH on the signal pipe (console/termination.h). False, with
// errno set and nothing installed, when the pipe could not be made.
bool InstallJobControlHandlers();
// True when a stop would stop the process: its process group is not orphaned, as the system sees
// it, because this process or an ancestor in its group has a parent in another group of the same
// session (a shell that can continue it). Where it is orphaned, the system discards SIGTSTP.
bool StopWouldStop();
// Stops the process as SIGTSTP would by default; returns once it is continued, or at once where
// the system does not stop it. Returns how many SIGTSTPs were caught before the stop: the stop
// answers every one of them, however many were queued.
unsigned StopAsSuspended();

// True when the locale's character set (LC_CTYPE, after setlocale) is UTF-8.
bool LocaleIsUtf8();

}  // namespace hollowmerle
