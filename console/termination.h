// The signals of the native front ends, through one self-pipe, and the wake-up their threads sleep on.
//
// The signals that ask the program to stop (SIGTERM, SIGINT, SIGHUP) end the run, with status 0.
// main installs their handlers before anything else, so a signal is never lost to the default
// action however early it comes. A front end may catch more signals (the terminal's job control)
// with CatchSignal. Every caught signal writes its number to the one pipe: a front end checks
// TerminationRequested in its loop and sleeps with SignalFd among the descriptors it polls.
#pragma once

namespace hollowmerle {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP, and ignores SIGPIPE; SIGQUIT keeps its default.
// False, with errno set, when the pipe could not be made: the handlers are installed, but a
// front end that sleeps cannot be woken by them.
bool InstallTerminationHandlers();
// Installs a handler of `signal` that only notes it on the pipe; false, with errno set and nothing
// installed, when the pipe could not be made.
bool CatchSignal(int signal);
// True once one of the signals that end the run came.
bool TerminationRequested();
// The signal that ended the run first, or 0.
int TerminationSignal();
// A descriptor that becomes readable when a caught signal came: each byte read from it is the
// number of one signal. -1 before any handler is installed.
int SignalFd();
// How many times `signal` was caught so far.
unsigned TimesCaught(int signal);

// The one wake-up of a front end's thread: an eventfd that any thread makes readable.
class WakeUp {
 public:
  // Makes the eventfd; Made() is false, with errno set, when it could not be made.
  WakeUp();
  ~WakeUp();
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  bool Made() const { return fd >= 0; }
  // The descriptor to poll for POLLIN.
  int Fd() const { return fd; }
  // Makes the descriptor readable; from any thread, without a lock.
  void Wake() const;
  // Makes it unreadable again, taking every wake-up so far.
  void Clear() const;

 private:
  int fd;
};

}  // namespace hollowmerle
