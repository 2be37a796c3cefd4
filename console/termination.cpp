#include "console/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace hollowmerle {
namespace {

// Read by any thread and set by the handler: it must be an atomic that takes no lock.
std::atomic<int> signalled{0};
static_assert(std::atomic<int>::is_always_lock_free);
int pipeEnds[2] = {-1, -1};

// Notes the signal and makes the pipe readable; only async-signal-safe calls.
void OnTerminationSignal(int signal) {
  int none = 0;
  signalled.compare_exchange_strong(none, signal);
  const int saved = errno;
  const char byte = 1;
  if (pipeEnds[1] >= 0 && write(pipeEnds[1], &byte, 1) < 0) {
    // The pipe is full, so it is readable already.
  }
  errno = saved;
}

}  // namespace

bool InstallTerminationHandlers() {
  bool made = pipeEnds[0] >= 0;
  if (!made) {
    made = pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0;
    if (!made) pipeEnds[0] = pipeEnds[1] = -1;
  }
  const int error = errno;
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigfillset(&action.sa_mask);  // no other handler runs inside this one
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  errno = error;
  return made;
}

bool TerminationRequested() { return signalled.load() != 0; }

int TerminationFd() { return pipeEnds[0]; }

int TerminationSignal() { return signalled.load(); }

}  // namespace hollowmerle
