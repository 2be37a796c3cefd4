// The programs the tests start (the game, its terminal front end, the X server and the X tools)
// and what /proc tells of them: one way to start a child, one to run a command to its end, one
// to see that a process has done all it was given.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hollowmerle::test {

// How a child ended, as waitpid reported it.
struct ExitStatus {
  int raw = 0;
  bool Exited() const;
  int Code() const;  // the exit code; -1 unless it exited
  bool Signalled() const;
  int Signal() const;  // the signal that ended it; 0 unless one did
  bool CoreDumped() const;
  std::string Describe() const;
};

// This process's environment with `entries` (NAME=value) in place of any of the same name, and
// without the entries that begin with one of `dropped` ("DISPLAY=", or "SDL_VIDEO_" for a family).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries,
                                         const std::vector<std::string_view>& dropped = {});

// How a child starts. Its descriptors above 2 are closed, but `keep`; its signals are at their
// defaults and none is blocked.
struct Launch {
  std::vector<std::string> argv = {};         // argv[0] is a path
  std::vector<std::string> environment = {};  // the whole environment; empty for this process's own
  int input = -1;                             // standard input; -1 for /dev/null
  int output = -1;                            // standard output; -1 for this process's own, or /dev/null when quiet
  int errors = -1;                            // standard error, likewise
  bool quiet = false;
  int keep = -1;                       // a descriptor left open in the child under its own number
  std::function<void()> inChild = {};  // runs in the child last before the exec: limits, files on descriptors
  bool newSession = false;             // the child leads a session of its own, its standard input its terminal
};

// A started child; killed and reaped on destruction if it still runs. Throws when it cannot start.
class ChildProcess {
 public:
  explicit ChildProcess(const Launch& launch);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid; }
  bool Running() const { return !status; }
  // Waits up to `timeout` for the child to end; its status, or nothing while it still runs.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout);
  // Whether the child has ended, without reaping it: its /proc entries stay readable.
  bool Ended() const;
  // Sends a signal (when it still runs).
  void Signal(int signal);
  // Gives the child up to a caller who reaps it itself; its process id.
  pid_t Release();

 private:
  pid_t pid = -1;
  int pidFd = -1;
  std::optional<ExitStatus> status;
};

// A command run to its end: how it ended and what it wrote to standard output and standard error.
struct CommandResult {
  ExitStatus status;
  bool hung = false;  // still running at the deadline, and killed then
  std::string output;
  std::string errors;
};
// Runs a command with `input` as its standard input (unless the launch gives one), reading its
// output and its errors as they come; kills it if it has not ended after `timeout`. `inChild`
// runs after the pipes are in place, so it may put other files on the standard descriptors.
CommandResult RunCommand(Launch launch, const std::string& input = "",
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Reads a descriptor to its end.
std::string ReadAll(int fd);

// A field of /proc/PID/status or /proc/PID/io ("VmRSS", "rchar") as a number; -1 when there is none.
long ProcFigure(pid_t pid, const char* file, const char* name);
// The resident memory of a process in KiB (VmRSS), or -1 when it cannot be read.
inline long ResidentKiB(pid_t pid) { return ProcFigure(pid, "status", "VmRSS"); }

// Whether the process has a handler of `signal` installed.
bool CatchesSignal(pid_t pid, int signal);

// The state letter of a thread of a process (R, S, T...); '?' when it cannot be read.
char StateOf(pid_t pid, pid_t thread);
inline char StateOf(pid_t pid) { return StateOf(pid, pid); }

// The processor time a thread of a process has used, in clock ticks; -1 when it cannot be read.
long CpuTicks(pid_t pid, pid_t thread);

// The thread ids of a process.
std::vector<pid_t> ThreadsOf(pid_t pid);

// The system call a thread of a process sleeps in, and its first three arguments; nothing while it runs.
struct BlockedCall {
  long number = -1;
  unsigned long first = 0;
  unsigned long second = 0;
  unsigned long third = 0;
};
std::optional<BlockedCall> BlockedCallOf(pid_t pid, pid_t thread);

// Waits until every thread of the process sleeps and none has run on several looks in a row: it has
// done all it was given and waits for more. False when it ended or the timeout passed first.
bool WaitUntilAsleep(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until what the process wrote stays the same on many looks in a row: a program with
// output to write for ever does so once its output takes nothing more. False when the timeout passed first.
bool WaitUntilWritesStop(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Threads that spin for as long as this lives, as other work on a busy machine does: by
// default half as many as the machine has processors.
class BusyLoops {
 public:
  explicit BusyLoops(unsigned count = std::thread::hardware_concurrency() / 2);
  std::size_t Count() const { return loops.size(); }

 private:
  std::vector<std::jthread> loops;
};

}  // namespace hollowmerle::test
