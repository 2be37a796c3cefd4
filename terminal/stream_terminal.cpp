#include "terminal/stream_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace hollowmerle {
namespace {

// Writes all of text, waiting while the output is full for it to take more or for a signal that
// ends the run; 0, the error that stopped it, or ECANCELED when such a signal came first. Other
// signals that come meanwhile are taken from the pipe, so it does not wake the wait again and
// again, and added to `signals` for the loop.
int WriteAll(int fd, std::string_view text, std::string& signals) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full: a signal that ends the run ends the wait too (one that came before drained the pipe is seen here).
      if (TerminationRequested()) return ECANCELED;
      pollfd fds[2] = {{fd, POLLOUT, 0}, {SignalFd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return errno;
      if (fds[1].revents & POLLIN) {
        char read[64];
        const ssize_t got = ::read(SignalFd(), read, sizeof read);
        if (got > 0) signals.append(read, static_cast<std::size_t>(got));
      }
    } else if (n < 0 && errno != EINTR) {
      return errno;
    } else if (n == 0) {
      return EIO;
    }
  }
  return 0;
}

// A descriptor of its own on the output, which does not block, where the output is a pipe or a
// terminal that a reader can stall; `fd` itself elsewhere, or when none can be opened (a pipe
// whose reader has gone). The output's own flags, shared with other processes, stay as they are.
int NonBlockingOutput(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) return fd;
  if (S_ISCHR(status.st_mode) && !isatty(fd)) return fd;  // /dev/null and the like never stall
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return own >= 0 ? own : fd;
}

}  // namespace

StreamTerminal::StreamTerminal(const TerminalOptions& options, const WakeUp& wake)
    : TerminalLoop(options, wake),
      outputIsTerminal(isatty(options.output) != 0),
      output(NonBlockingOutput(options.output)),
      glyphs(LocaleIsUtf8()),
      transcript(glyphs) {}

StreamTerminal::~StreamTerminal() {
  if (output != options.output) close(output);
}

bool StreamTerminal::Start() {
  if (interactive) mode.Raw();
  return true;
}

void StreamTerminal::Observe(const ConsoleEvent& event) {
  const std::lock_guard lock(mutex);
  transcript.Apply(event);
  made += transcript.TakeOutput();
}

bool StreamTerminal::Show() { return Write(TakeOutput()); }

// The shell speaks next: the line under way is ended first.
void StreamTerminal::Suspend() {
  Write(TakeOutput(&StreamTranscript::EndLine));
  mode.Restore();
}

// The line under way is printed again.
void StreamTerminal::Resume() {
  mode.Raw();
  Write(TakeOutput(&StreamTranscript::RepeatLine));
}

// Every end of the stream ends its open line, so what comes next starts on a line of its own.
void StreamTerminal::Finish() { Write(TakeOutput(&StreamTranscript::EndLine)); }

std::string StreamTerminal::TakeOutput(void (StreamTranscript::*edit)()) {
  const std::lock_guard lock(mutex);
  if (edit) (transcript.*edit)();
  return std::exchange(made, {}) + transcript.TakeOutput();
}

bool StreamTerminal::Write(std::string_view text) {
  if (outputGone) return false;
  if (text.empty()) return true;
  const int error = WriteAll(output, text, TakenSignals());
  if (error == 0) return true;
  outputGone = true;
  if (error == ECANCELED) return false;  // a signal ended the run while the output was full
  // A reader that went away, a closed output, a terminal hung up: the player has left, and that is no failure.
  if (error == EPIPE || error == EBADF || (error == EIO && outputIsTerminal)) return false;
  std::fprintf(stderr, "hollowmerle-term: cannot write the game's output: %s\n", std::strerror(error));
  Failed();
  return false;
}

}  // namespace hollowmerle
