#include "console/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace hollowmerle {
namespace {

// Written by the handler, read by any thread: an atomic that takes no lock is safe in a handler.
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
  int error = 0;
  if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = errno;
    pipeEnds[0] = pipeEnds[1] = -1;
  }
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  // Every signal waits while the handler runs, so no other handler comes between its steps.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  errno = error;
  return error == 0;
}

bool TerminationRequested() { return signalled != 0; }

int TerminationFd() { return pipeEnds[0]; }

int TerminationSignal() { return signalled; }

}  // namespace hollowmerle
