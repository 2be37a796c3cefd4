// Child processes of the tests: the X server, the game, and the X tools run to completion.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hollowmerle::e2e {

// How a child ended, as waitpid reported it.
struct ExitStatus {
  int raw = 0;
  bool Exited() const;
  int Code() const;  // the exit code; -1 unless it exited
  bool Signalled() const;
  bool CoreDumped() const;
  std::string Describe() const;
};

// This process's environment with DISPLAY set to `display`, and without SDL's driver choices
// and the desktop's input method (XMODIFIERS).
std::vector<std::string> EnvironmentFor(const std::string& display);

// A started child; killed and reaped on destruction if it still runs.
class ChildProcess {
 public:
  // Starts argv[0] (a path) with `environment`. `keepFd` stays open in the child under the same
  // number; the child's standard input is /dev/null, its output goes to `outputFd` and its
  // error output to `errorFd` when given.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int keepFd = -1,
               int outputFd = -1, bool quiet = false, int errorFd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid; }
  bool Running() const { return !status; }
  // Waits up to `timeout` for the child to end; its status, or nothing while it still runs.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout);
  // Sends a signal (when it still runs).
  void Signal(int signal);

 private:
  pid_t pid = -1;
  int pidFd = -1;
  std::optional<ExitStatus> status;
};

// Runs a command to its end; its status and what it wrote to standard output and standard error.
struct CommandResult {
  ExitStatus status;
  std::string output;
  std::string errors;
};
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// Reads a descriptor to its end.
std::string ReadAll(int fd);

// The resident memory of a process in KiB (VmRSS), or -1 when it cannot be read.
long ResidentKiB(pid_t pid);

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

// Threads that spin for as long as this lives, as other work on a busy machine does: by
// default half as many as the machine has processors.
class BusyLoops {
 public:
  explicit BusyLoops(unsigned count = std::thread::hardware_concurrency() / 2);
  std::size_t Count() const { return loops.size(); }

 private:
  std::vector<std::jthread> loops;
};

}  // namespace hollowmerle::e2e
