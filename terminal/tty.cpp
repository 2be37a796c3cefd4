#include "terminal/tty.h"

#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "console/termination.h"

namespace hollowmerle {
namespace {

// The settings to put back should the process end through std::terminate, with no unwinding.
int terminateFd = -1;
termios terminateSettings{};
std::terminate_handler previousTerminate = nullptr;
int terminatePasteFd = -1;  // where the bracketed-paste mode is on

constexpr char pasteOn[] = "\x1b[?2004h", pasteOff[] = "\x1b[?2004l";

// Writes a mode switch to the terminal, once, without waiting: a terminal that takes nothing now
// is one no player reads.
void SendSwitch(int fd, const char (&text)[9]) {
  if (write(fd, text, sizeof text - 1) < 0) {
    // Full or gone: nothing to wait for.
  }
}

// True when both descriptors are the same terminal.
bool SameTerminal(int a, int b) {
  struct stat first, second;
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// The parent of a process, from /proc; -1 when it cannot be read.
pid_t ParentOf(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 1));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return fields ? parent : -1;
}

// Puts the terminal's settings back, then ends as std::terminate would have.
[[noreturn]] void RestoreAndTerminate() {
  if (terminateFd >= 0) tcsetattr(terminateFd, TCSANOW, &terminateSettings);
  if (terminatePasteFd >= 0) SendSwitch(terminatePasteFd, pasteOff);
  if (previousTerminate) previousTerminate();
  std::abort();
}

// What the game needs of any mode: every key at once and unechoed, no flow control and no
// translation of CR, Ctrl+C as SIGINT, no quit character.
void TakeKeysOneByOne(termios& mode) {
  mode.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  mode.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  mode.c_lflag |= ISIG;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

}  // namespace

TerminalMode::TerminalMode(int f) : fd(f) {
  saved = isatty(fd) && tcgetattr(fd, &original) == 0;
  if (saved && terminateFd < 0) {
    terminateFd = fd;
    terminateSettings = original;
    previousTerminate = std::set_terminate(RestoreAndTerminate);
  }
}

TerminalMode::~TerminalMode() {
  Restore();
  if (saved && terminateFd == fd) {
    std::set_terminate(previousTerminate);
    terminateFd = -1;
  }
}

void TerminalMode::Raw() {
  if (!saved) return;
  termios mode = original;
  mode.c_iflag &= ~(ISTRIP | BRKINT | PARMRK);
  mode.c_lflag &= ~ECHONL;
  mode.c_cflag |= CS8;
  TakeKeysOneByOne(mode);
  tcsetattr(fd, TCSANOW, &mode);
}

void TerminalMode::Tighten() {
  termios mode;
  if (!saved || tcgetattr(fd, &mode) != 0) return;
  TakeKeysOneByOne(mode);
  tcsetattr(fd, TCSANOW, &mode);
}

void TerminalMode::Restore() {
  if (saved) tcsetattr(fd, TCSANOW, &original);
}

BracketedPaste::BracketedPaste(int input, int output) {
  if (!SameTerminal(input, output)) return;
  const std::string path = "/proc/self/fd/" + std::to_string(output);
  fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

BracketedPaste::~BracketedPaste() {
  Off();
  if (fd >= 0) close(fd);
}

void BracketedPaste::On() {
  if (fd < 0) return;
  SendSwitch(fd, pasteOn);  // again too: after a stop that was not ours, the shell may have turned it off
  on = true;
  terminatePasteFd = fd;
}

void BracketedPaste::Off() {
  if (!on) return;
  SendSwitch(fd, pasteOff);
  on = false;
  terminatePasteFd = -1;
}

bool InstallJobControlHandlers() {
  for (const int signal : {SIGTSTP, SIGCONT, SIGWINCH}) {
    if (!CatchSignal(signal)) return false;
  }
  return true;
}

bool StopWouldStop() {
  const pid_t group = getpgrp(), session = getsid(0);
  pid_t process = getpid();
  for (int depth = 0; depth < 64 && process > 1; ++depth) {
    const pid_t parent = process == getpid() ? getppid() : ParentOf(process);
    if (parent <= 0) return false;
    const pid_t parentGroup = getpgid(parent);
    if (parentGroup < 0) return false;
    if (parentGroup != group) return getsid(parent) == session;
    process = parent;
  }
  return false;
}

unsigned StopAsSuspended() {
  std::signal(SIGTSTP, SIG_DFL);
  // None is caught from here on until the stop is over: those that come meanwhile stop it too.
  const unsigned answered = TimesCaught(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued: catch it again.
  CatchSignal(SIGTSTP);
  return answered;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

}  // namespace hollowmerle
