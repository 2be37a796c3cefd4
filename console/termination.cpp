#include "console/termination.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <initializer_list>

namespace hollowmerle {
namespace {

// Written by the handlers, read by any thread: atomics that take no lock are safe in a handler.
std::atomic<int> terminatedBy{0};
std::atomic<unsigned> caught[NSIG] = {};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);
int pipeEnds[2] = {-1, -1};

// Counts the signal, notes a termination, and writes the signal's number to the pipe; only
// async-signal-safe calls.
void OnSignal(int signal) {
  ++caught[signal];
  if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
    int none = 0;
    terminatedBy.compare_exchange_strong(none, signal);
  }
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  if (pipeEnds[1] >= 0 && write(pipeEnds[1], &byte, 1) < 0) {
    // The pipe is full, so it is readable already.
  }
  errno = saved;
}

// Makes the pipe, once; false, with errno set, when it cannot be made.
bool MakePipe() {
  if (pipeEnds[0] >= 0) return true;
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) return true;
  pipeEnds[0] = pipeEnds[1] = -1;
  return false;
}

// Installs the handler of one signal.
void Install(int signal) {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  // Every signal waits while the handler runs, so no other handler comes between its steps.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

bool InstallTerminationHandlers() {
  const bool made = MakePipe();
  const int error = errno;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) Install(signal);
  std::signal(SIGPIPE, SIG_IGN);
  errno = error;
  return made;
}

bool CatchSignal(int signal) {
  if (!MakePipe()) return false;  // without the pipe the signal would never be seen: keep its default
  Install(signal);
  return true;
}

bool TerminationRequested() { return terminatedBy != 0; }

int TerminationSignal() { return terminatedBy; }

int SignalFd() { return pipeEnds[0]; }

unsigned TimesCaught(int signal) { return signal > 0 && signal < NSIG ? caught[signal].load() : 0; }

WakeUp::WakeUp() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeUp::~WakeUp() {
  if (fd >= 0) close(fd);
}

void WakeUp::Wake() const {
  const std::uint64_t one = 1;
  if (write(fd, &one, sizeof one) < 0) {
    // The counter is full, so a wake-up is pending already.
  }
}

void WakeUp::Clear() const {
  std::uint64_t count;
  if (read(fd, &count, sizeof count) < 0) {
    // Nothing was pending.
  }
}

}  // namespace hollowmerle
