// The signals that ask the program to stop (SIGTERM, SIGINT, SIGHUP) end the run, with status 0.
//
// main installs the handlers before anything else, so a signal is never lost to the default
// action however early it comes. A front end then checks TerminationRequested in its loop and
// sleeps with TerminationFd among the descriptors it polls: it becomes readable on a signal.
#pragma once

namespace hollowmerle {

// Installs the handlers of SIGTERM, SIGINT and SIGHUP, and ignores SIGPIPE; SIGQUIT keeps its default.
// False, with errno set, when the pipe behind TerminationFd cannot be made (the handlers are in place all the same).
bool InstallTerminationHandlers();
// True once one of the signals came.
bool TerminationRequested();
// A descriptor that becomes readable once one of the signals came; -1 before the handlers are installed.
int TerminationFd();
// The signal that came first, or 0.
int TerminationSignal();

}  // namespace hollowmerle
