#include "terminal/tty.h"

#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <initializer_list>

namespace hollowmerle {
namespace {

int pipeEnds[2] = {-1, -1};
std::atomic<unsigned> continuations{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// Writes the signal's number to the pipe; only async-signal-safe calls.
void OnJobControlSignal(int signal) {
  if (signal == SIGCONT) ++continuations;
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  if (pipeEnds[1] >= 0 && write(pipeEnds[1], &byte, 1) < 0) {
    // The pipe is full; the front end reads it soon anyway.
  }
  errno = saved;
}

// Installs the pipe-writing handler for one signal.
void Catch(int signal) {
  struct sigaction action = {};
  action.sa_handler = OnJobControlSignal;
  sigfillset(&action.sa_mask);  // no other handler runs inside this one
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// The settings to put back should the process end through std::terminate, with no unwinding.
int terminateFd = -1;
termios terminateSettings{};
std::terminate_handler previousTerminate = nullptr;

// Puts the terminal's settings back, then ends as std::terminate would have.
[[noreturn]] void RestoreAndTerminate() {
  if (terminateFd >= 0) tcsetattr(terminateFd, TCSANOW, &terminateSettings);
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

bool InstallJobControlHandlers() {
  if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return false;  // without the pipe the signals would never be seen: keep their defaults
  }
  for (const int signal : {SIGTSTP, SIGCONT, SIGWINCH}) Catch(signal);
  return true;
}

int JobControlFd() { return pipeEnds[0]; }

unsigned Continuations() { return continuations.load(); }

void StopAsSuspended() {
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued: catch it again.
  Catch(SIGTSTP);
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

}  // namespace hollowmerle
