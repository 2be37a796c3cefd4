/*
 * Starts child processes, runs commands to their end, and reads from /proc what a process is
 * doing. ChildProcess prepares everything, forks, and learns through a close-on-exec pipe whether
 * BecomeChild reached the new program. Its optional status is the state the other methods turn on:
 * while it is empty the child is unreaped and its process id still belongs to it. RunCommand adds
 * pipes, a thread that feeds the input and a poll loop under one deadline. The waiting functions
 * at the end compare repeated looks at /proc until nothing changes.
 */
#include "tests/support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/wait.h"

extern char** environ;

namespace hollowmerle::test {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno when called, so a caller that does other work after the failure must put errno back
// first, as the ChildProcess constructor does.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The pointers lead into the given strings, which must outlive the result unchanged. The closing
// null is the end mark execve needs.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Closes every descriptor from 3 up but the two given (either may be -1).
void CloseAllBut(int a, int b) {
  // The walk below needs the lower one first. With 5 and 9 it closes 3 to 4, 6 to 8, then 10 and
  // up; a -1 is below `from` and is skipped.
  if (a > b) std::swap(a, b);
  unsigned from = 3;
  for (const int spared : {a, b}) {
    if (spared < static_cast<int>(from)) continue;
    if (static_cast<unsigned>(spared) > from) close_range(from, static_cast<unsigned>(spared) - 1, 0);
    from = static_cast<unsigned>(spared) + 1;
  }
  close_range(from, ~0U, 0);
}

// In the child, between fork and exec: system calls only, for the parent may have other threads.
[[noreturn]] void BecomeChild(const Launch& launch, char* const* args, char* const* env, int devNull, int report) {
  sigset_t none;
  sigemptyset(&none);
  // The signal mask survives an exec, so without this the program would start with whatever the
  // forking thread had blocked.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across an exec, unlike handled ones, so they are reset by hand.
  // The calls for SIGKILL and SIGSTOP fail, which does no harm.
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &byDefault, nullptr);
  // Each source first goes above the standard descriptors, so one may be another's target.
  const int wanted[3] = {launch.input >= 0 ? launch.input : devNull,
                         launch.output >= 0 ? launch.output
                         : launch.quiet     ? devNull
                                            : 1,
                         launch.errors >= 0 ? launch.errors
                         : launch.quiet     ? devNull
                                            : 2};
  int moved[3];
  // With output 2 and errors 1, copying straight away would overwrite descriptor 1 before it was
  // copied to 2. The copies made by dup2 lack the close-on-exec flag, so they stay open in the new
  // program.
  for (int fd = 0; fd < 3; ++fd) moved[fd] = fcntl(wanted[fd], F_DUPFD_CLOEXEC, 3);
  for (int fd = 0; fd < 3; ++fd) {
    if (moved[fd] >= 0) dup2(moved[fd], fd);
  }
  CloseAllBut(launch.keep, report);
  // Sparing the descriptor above is not enough: a close-on-exec flag on it would still close it at
  // the exec.
  if (launch.keep >= 0) fcntl(launch.keep, F_SETFD, 0);
  if (launch.newSession) {
    // Only a session leader without a terminal can take one, so setsid comes first, and standard
    // input must already be in place for the ioctl.
    setsid();
    ioctl(0, TIOCSCTTY, 0);
  }
  if (launch.inChild) launch.inChild();
  execve(args[0], args, env);
  // Saved before the write, which may change errno.
  const int error = errno;
  if (write(report, &error, sizeof error) < 0) {
  }
  // Unlike exit, this runs no exit handlers and flushes no stdio buffers copied from the parent.
  _exit(127);
}

}  // namespace

bool ExitStatus::Exited() const { return WIFEXITED(raw); }
// Exit codes run from 0 to 255, so -1 cannot be mistaken for one.
int ExitStatus::Code() const { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }
bool ExitStatus::Signalled() const { return WIFSIGNALED(raw); }
int ExitStatus::Signal() const { return WIFSIGNALED(raw) ? WTERMSIG(raw) : 0; }
bool ExitStatus::CoreDumped() const { return WIFSIGNALED(raw) && WCOREDUMP(raw); }

std::string ExitStatus::Describe() const {
  if (Exited()) return "exit status " + std::to_string(Code());
  if (Signalled()) {
    return std::string("killed by signal ") + strsignal(WTERMSIG(raw)) + (CoreDumped() ? " (core dumped)" : "");
  }
  return "wait status " + std::to_string(raw);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries,
                                         const std::vector<std::string_view>& dropped) {
  std::vector<std::string> environment = entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // The name keeps its "=", so an entry "HOME=/x" replaces "HOME=/y" but leaves "HOMEPAGE=z"
    // alone. `dropped` filters only the inherited variables, not `entries`.
    const auto name = entry.substr(0, entry.find('=') + 1);
    const bool replaced =
        std::any_of(entries.begin(), entries.end(), [&](const std::string& s) { return s.starts_with(name); });
    const bool gone =
        std::any_of(dropped.begin(), dropped.end(), [&](std::string_view d) { return entry.starts_with(d); });
    if (!replaced && !gone) environment.emplace_back(entry);
  }
  return environment;
}

ChildProcess::ChildProcess(const Launch& launch) {
  if (launch.argv.empty()) throw std::invalid_argument("no program to start");
  // All the child needs is made before the fork.
  const auto args = Pointers(launch.argv);
  const std::vector<std::string> environment = launch.environment.empty() ? EnvironmentWith({}) : launch.environment;
  const auto env = Pointers(environment);
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) Fail("/dev/null");
  int report[2];  // says why the exec failed; closed by a successful one
  if (pipe2(report, O_CLOEXEC) != 0) Fail("pipe");
  pid = fork();
  if (pid == 0) BecomeChild(launch, args.data(), env.data(), devNull, report[1]);
  const int forkError = errno;
  close(devNull);
  // The parent's copy of the write end must go, or the read below would never see the end of the
  // pipe.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    errno = forkError;
    Fail("cannot start " + launch.argv[0]);
  }
  int error = 0;
  ssize_t n;
  // Blocks until the child execs, which closes the pipe and gives 0 bytes, or sends its errno. The
  // constructor therefore returns only after any `inChild` has run.
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == sizeof error) {
    // The destructor does not run when a constructor throws, so the failed child is reaped here.
    waitpid(pid, nullptr, 0);
    errno = error;
    Fail("cannot start " + launch.argv[0]);
  }
  // When this fails, pidFd is -1 and WaitForExit falls back to short sleeps.
  pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    kill(pid, SIGKILL);
    WaitForExit(std::chrono::seconds(10));
  }
  if (pidFd >= 0) close(pidFd);
}

std::optional<ExitStatus> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls get the stored status instead of another
  // waitpid.
  if (status) return status;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int raw = 0;
    // Asked before the deadline is checked, so a timeout of 0 still notices a child that has
    // ended.
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      status = ExitStatus{raw};
      return status;
    }
    if (done < 0 && errno != EINTR) Fail("waitpid");
    // Rounded up, so 0.4 ms left becomes a poll of 1 ms and not a run of polls with timeout 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidFd >= 0) {
      // The descriptor turns readable the moment the process ends.
      pollfd fd{pidFd, POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool ChildProcess::Ended() const {
  if (status) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped later. With WNOHANG and nothing ended, si_pid stays 0,
  // hence the comparison.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

void ChildProcess::Signal(int signal) {
  // After reaping, the system may give the id to another process, so no signal is sent then.
  if (Running()) kill(pid, signal);
}

pid_t ChildProcess::Release() {
  if (pidFd >= 0) close(pidFd);
  pidFd = -1;
  // A marker, not a result: it makes Running() false, and WaitForExit would now return it as exit
  // status 0.
  status = ExitStatus{};  // nothing left to kill or reap here
  return pid;
}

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

CommandResult RunCommand(Launch launch, const std::string& input, std::chrono::milliseconds timeout) {
  // `in` stays at -1 when the launch brings its own input, which later means that no feeder is
  // started.
  int in[2] = {-1, -1}, out[2], err[2];
  if (launch.input < 0) {
    if (pipe2(in, O_CLOEXEC) != 0) Fail("pipe");
    launch.input = in[0];
  }
  if (pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  if (pipe2(err, O_CLOEXEC) != 0) Fail("pipe");
  launch.output = out[1];
  launch.errors = err[1];
  CommandResult result;
  ChildProcess child(launch);
  // While this process held a write end, the reads below would not reach the end of the output.
  close(out[1]);
  close(err[1]);
  std::jthread feeder;
  if (in[0] >= 0) {
    close(in[0]);
    // Input is written on its own thread because the command may stop reading until its output is
    // taken; one thread doing both could block for ever. `input` is held by reference, so the
    // thread is joined before returning.
    feeder = std::jthread([fd = in[1], &input] {
      // A command that ends before it reads all its input is no fault of the test's: the write
      // fails with EPIPE, and the signal, blocked on this thread alone, goes with it.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n <= 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&result.output, &result.errors};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // A timeout or an interrupted poll goes back to the deadline check.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  // Reached at the end of both pipes or at the deadline. If a descendant held a pipe open but the
  // command itself has ended, this finds its status and `hung` stays false.
  std::optional<ExitStatus> status = child.WaitForExit(std::max(left, std::chrono::milliseconds(0)));
  if (!status) {
    result.hung = true;
    child.Signal(SIGKILL);
    status = child.WaitForExit(std::chrono::seconds(10));
  }
  if (status) result.status = *status;
  if (feeder.joinable()) feeder.join();  // the command is gone, so its input has no reader
  close(out[0]);
  close(err[0]);
  return result;
}

long ProcFigure(pid_t pid, const char* file, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  const std::string prefix = std::string(name) + ":";
  for (std::string line; std::getline(in, line);) {
    // atol skips the blanks and stops at the unit: "VmRSS:   5120 kB" gives 5120.
    if (line.starts_with(prefix)) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The mask is hexadecimal with signal n at bit n - 1: SIGTERM, 15, is bit 14, so a mask of
    // 4000 gives 1.
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

namespace {

// The fields of /proc/PID/task/TID/stat after the command name (which may hold spaces), the state first.
std::vector<std::string> StatFields(pid_t pid, pid_t thread) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The last parenthesis is sought because the command name may contain one itself.
  const auto close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream words(stat.substr(close + 1));
  for (std::string word; words >> word;) fields.push_back(word);
  return fields;
}

}  // namespace

char StateOf(pid_t pid, pid_t thread) {
  const auto fields = StatFields(pid, thread);
  return fields.empty() || fields[0].empty() ? '?' : fields[0][0];
}

long CpuTicks(pid_t pid, pid_t thread) {
  // utime and stime, the 14th and 15th fields of the line; the state is its 3rd.
  const auto fields = StatFields(pid, thread);
  // Field n of the line is at index n - 3 here, so the 14th and 15th are at 11 and 12, and 13
  // entries are needed.
  if (fields.size() < 13) return -1;
  return std::stol(fields[11]) + std::stol(fields[12]);
}

std::vector<pid_t> ThreadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  const std::string path = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') threads.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    closedir(dir);
  }
  return threads;
}

std::optional<BlockedCall> BlockedCallOf(pid_t pid, pid_t thread) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/syscall");
  std::string number, first, second, third;
  // The file holds "running" for a running thread and starts with -1 for one blocked outside a
  // system call. Otherwise the number is decimal and the arguments are hexadecimal.
  if (!(file >> number) || number == "running" || number == "-1" || !(file >> first >> second >> third)) {
    return std::nullopt;
  }
  return BlockedCall{std::stol(number), std::stoul(first, nullptr, 16), std::stoul(second, nullptr, 16),
                     std::stoul(third, nullptr, 16)};
}

namespace {

// Each thread's state letter and its counts of times it ran, as one string; "" once the process is gone.
std::string ThreadActivity(pid_t pid) {
  std::string activity;
  for (const pid_t thread : ThreadsOf(pid)) {
    const char state = StateOf(pid, thread);
    // A thread may end between the listing and this read; it is left out.
    if (state == '?') continue;
    activity += state;
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);) {
      // Matches both the voluntary and the nonvoluntary count, giving a record such as "S: 12:
      // 3;".
      if (line.find("ctxt_switches:") != std::string::npos) activity += line.substr(line.find(':'));
    }
    activity += ';';
  }
  return activity;
}

}  // namespace

bool WaitUntilAsleep(pid_t pid, std::chrono::milliseconds timeout) {
  std::string last;
  int same = 0;
  bool ended = false;
  const bool asleep = PollUntil(
      [&] {
        const std::string now = ThreadActivity(pid);
        ended = now.empty();
        bool allSleeping = true;
        // Steps from record to record: each ends in ";", so the character after one is the next
        // thread's state letter.
        for (std::size_t i = 0; i < now.size(); i = now.find(';', i) + 1) {
          if (now[i] != 'S') allSleeping = false;
        }
        // The run counts in the text expose a thread that woke and slept again between two looks.
        // Three repeats mean four equal looks; one change starts over.
        same = allSleeping && now == last ? same + 1 : 0;
        last = now;
        return ended || same >= 3;
      },
      timeout);
  return asleep && !ended;
}

bool WaitUntilWritesStop(pid_t pid, std::chrono::milliseconds timeout) {
  long written = -1;
  int still = 0;
  return PollUntil(
      [&] {
        const long now = ProcFigure(pid, "io", "wchar");
        // Requiring a count above 0 keeps a program that has yet to write, or an unreadable figure
        // of -1, from passing as stopped.
        still = now == written && now > 0 ? still + 1 : 0;
        written = now;
        return still >= 20;
      },
      timeout);
}

BusyLoops::BusyLoops(unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // Each jthread passes its own stop token here, and its destructor requests the stop and joins,
    // so destroying `loops` ends the spinning. A count of 0 starts no thread.
    loops.emplace_back([](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
      }
    });
  }
}

}  // namespace hollowmerle::test
