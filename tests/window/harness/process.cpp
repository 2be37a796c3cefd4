/*
 * Starts children with posix_spawn, waits for them against a deadline, and reads facts about
 * processes from /proc. A ChildProcess holds the pid and a descriptor for it, and its status stays
 * empty until WaitForExit has reaped the child. Running, Signal and the destructor go by that
 * status, so a child that has ended still counts as running until someone waits for it. RunCommand
 * builds on this with two pipes, which it reads to their end before it waits. The /proc readers
 * answer -1, an empty list or nothing when a process has gone.
 */
#include "harness/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace hollowmerle::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings themselves, so `strings` must outlive the result and stay
// unchanged. The null at the end is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Reads errno, so nothing that may change it should come between the failed call and this one.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// A negative descriptor means none was given: that stream is then inherited, or goes to /dev/null
// when `quiet` is set. argv[0] is taken as a path and not searched for in PATH.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int keepFd, int outputFd,
            bool quiet, int errorFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  if (quiet) {
    if (outputFd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errorFd < 0) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // A descriptor dup'ed onto itself loses close-on-exec in the child only.
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling and nothing blocked.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The signal sets stored above take effect only with these two flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto args = Pointers(argv);
  auto env = Pointers(environment);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv.at(0).c_str(), &actions, &attributes, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    // posix_spawn returns its error number rather than setting errno, which is where Fail looks.
    errno = error;
    Fail("cannot start " + argv[0]);
  }
  return pid;
}

}  // namespace

bool ExitStatus::Exited() const { return WIFEXITED(raw); }
int ExitStatus::Code() const { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }
bool ExitStatus::Signalled() const { return WIFSIGNALED(raw); }
// The core flag has a meaning only for a child that a signal ended, so that is tested first.
bool ExitStatus::CoreDumped() const { return WIFSIGNALED(raw) && WCOREDUMP(raw); }

std::string ExitStatus::Describe() const {
  if (Exited()) return "exit status " + std::to_string(Code());
  if (Signalled()) {
    return std::string("killed by signal ") + strsignal(WTERMSIG(raw)) + (CoreDumped() ? " (core dumped)" : "");
  }
  return "wait status " + std::to_string(raw);
}

std::vector<std::string> EnvironmentFor(const std::string& display) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // XMODIFIERS may name an input method of the desktop that is not running under Xvfb; SDL
    // then opens none, and dead keys would come through as their bare accents.
    if (variable.starts_with("DISPLAY=") || variable.starts_with("SDL_VIDEODRIVER=") ||
        variable.starts_with("SDL_VIDEO_") || variable.starts_with("WAYLAND_DISPLAY=") ||
        variable.starts_with("XMODIFIERS=")) {
      continue;
    }
    environment.emplace_back(variable);
  }
  // The loop dropped an inherited DISPLAY, so this entry has no rival in the list.
  environment.push_back("DISPLAY=" + display);
  return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           int keepFd, int outputFd, bool quiet, int errorFd)
    : pid(Spawn(argv, environment, keepFd, outputFd, quiet, errorFd)) {
  // On a kernel without pidfd_open this gives -1, and WaitForExit sleeps between its checks
  // instead. The child has not been reaped yet, so the pid still names it even if it has already
  // ended.
  pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    kill(pid, SIGKILL);
    // SIGKILL only ends the child; this wait reaps it, so no zombie is left behind.
    WaitForExit(std::chrono::seconds(10));
  }
  if (pidFd >= 0) close(pidFd);
}

std::optional<ExitStatus> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls are answered from the status that was kept.
  if (status) return status;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int raw = 0;
    // The child is asked about before the clock is, so a timeout of 0 makes one check and does not
    // wait.
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      status = ExitStatus{raw};
      return status;
    }
    if (done < 0 && errno != EINTR) Fail("waitpid");
    // Rounded up, so 0.4 ms left still polls for 1 ms instead of ending the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidFd >= 0) {
      // The descriptor turns readable the moment the process ends.
      pollfd fd{pidFd, POLLIN, 0};
      // The result is not needed: after readiness, a timeout or an interruption the loop asks
      // waitpid again.
      poll(&fd, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void ChildProcess::Signal(int signal) {
  // Once the child is reaped the system may give its pid to another process, so the signal is sent
  // only before that.
  if (Running()) kill(pid, signal);
}

// An interrupted read is repeated; another error ends the text just as the end of the input does.
// On a pipe the end comes only when the last copy of the write end is closed.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the child, apart from the copies Spawn makes as
  // descriptors 1 and 2.
  if (pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  if (pipe2(err, O_CLOEXEC) != 0) Fail("pipe");
  CommandResult result;
  {
    ChildProcess child(argv, environment, -1, out[1], false, err[1]);
    // While this process held the write ends, ReadAll would never see the end of the pipes.
    close(out[1]);
    close(err[1]);
    // The tools write little to standard error, so it waits in its pipe until the output is read.
    result.output = ReadAll(out[0]);
    result.errors = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    // The pipes have ended, but the child may still be on its way out. If it does not end in time,
    // the throw lets the destructor kill it.
    const auto status = child.WaitForExit(std::chrono::seconds(30));
    if (!status) throw std::runtime_error(argv[0] + " did not end");
    result.status = *status;
  }
  return result;
}

long ResidentKiB(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    // From "VmRSS:    1234 kB" stol skips the blanks and stops at the unit, which gives 1234.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

long CpuTicks(pid_t pid, pid_t thread) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The command name in parentheses may hold spaces; the fields counted here come after it.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // Steps over the parenthesis and the space after it, so the first field read is the third of the
  // line.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = -1, stime = -1;
  // The count starts at 3 because the pid and the name were cut off. Fields 14 and 15 are the user
  // and system time: 120 and 30 give 150.
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

std::vector<pid_t> ThreadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  const std::string path = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      // Leaves out "." and "..", which stol could not convert.
      if (entry->d_name[0] != '.') threads.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    closedir(dir);
  }
  return threads;
}

std::optional<BlockedCall> BlockedCallOf(pid_t pid, pid_t thread) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/syscall");
  std::string number, first, second, third;
  // A line such as "7 0x7f00 0x3 0xffffffff" gives call 7 with 3 as its second argument: the
  // number is decimal, the arguments hexadecimal. "running" stands for a thread that is not
  // blocked, and -1 for one blocked outside a system call.
  if (!(file >> number) || number == "running" || number == "-1" || !(file >> first >> second >> third)) {
    return std::nullopt;
  }
  return BlockedCall{std::stol(number), std::stoul(first, nullptr, 16), std::stoul(second, nullptr, 16),
                     std::stoul(third, nullptr, 16)};
}

BusyLoops::BusyLoops(unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // Each jthread asks its loop to stop and joins it when destroyed, so the spinning ends with
    // the BusyLoops object.
    loops.emplace_back([](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
      }
    });
  }
}

}  // namespace hollowmerle::e2e
