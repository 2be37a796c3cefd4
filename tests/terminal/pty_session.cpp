#include "tests/terminal/pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace hollowmerle::test {

std::string SttyString(const termios& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%x:%x:%x:%x", unsigned(t.c_iflag), unsigned(t.c_oflag), unsigned(t.c_cflag),
                unsigned(t.c_lflag));
  std::string text = buffer;
  for (std::size_t i = 0; i < NCCS; ++i) {
    std::snprintf(buffer, sizeof buffer, ":%x", unsigned(t.c_cc[i]));
    text += buffer;
  }
  return text;
}

PtySession::PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int rows,
                       int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The settings a login terminal starts with: canonical mode, echo, signals, CR to LF.
  termios settings{};
  settings.c_iflag = ICRNL | IXON | IUTF8;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_cflag = CS8 | CREAD | B38400;
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VQUIT] = 28;
  settings.c_cc[VERASE] = 127;
  settings.c_cc[VKILL] = 21;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VSUSP] = 26;
  settings.c_cc[VSTART] = 17;
  settings.c_cc[VSTOP] = 19;
  settings.c_cc[VMIN] = 1;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);
  before = SttyString(settings);

  // This process's environment, with the given variables in place of any of the same name.
  std::vector<std::string> env = environment;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    const auto name = entry.substr(0, entry.find('=') + 1);
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& s) { return s.starts_with(name); })) {
      env.emplace_back(entry);
    }
  }
  pid = forkpty(&master, nullptr, &settings, &size);
  if (pid == 0) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (pid > 0 && !exited) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (master >= 0) close(master);
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else {
      // The program is slow to read: wait for room, and keep its output flowing meanwhile.
      pollfd fd{master, POLLIN | POLLOUT, 0};
      if (poll(&fd, 1, 5) > 0 && (fd.revents & POLLIN)) ReadSome(std::chrono::milliseconds(0));
    }
  }
}

bool PtySession::ReadSome(std::chrono::milliseconds wait) {
  pollfd fd{master, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[8192];
  const ssize_t n = read(master, buffer, sizeof buffer);
  if (n <= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the program's side closed: EIO
    return false;
  }
  output.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtySession::WaitFor(std::string_view text, std::size_t from, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (output.size() > from && output.find(text, from) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    ReadSome(std::chrono::milliseconds(20));
  }
}

void PtySession::Drain(std::chrono::milliseconds quiet) {
  while (ReadSome(quiet)) {
  }
}

void PtySession::Settle() {
  // Asleep with nothing more to read; a program blocked on a full terminal sleeps too, until it is read.
  do {
    if (!WaitUntilAsleep(pid)) break;
  } while (ReadSome(std::chrono::milliseconds(10)));
  Drain(std::chrono::milliseconds(1));
}

std::string PtySession::Settings() const {
  termios t{};
  if (tcgetattr(master, &t) != 0) return "(no terminal)";
  return SttyString(t);
}

void PtySession::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
}

void PtySession::Signal(int signal) { kill(pid, signal); }

void PtySession::Hangup() {
  if (master >= 0) close(master);
  master = -1;
}

std::optional<int> PtySession::WaitExit(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exited = true;
      Drain(std::chrono::milliseconds(20));
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) std::fprintf(stderr, "the program was killed by signal %d\n", WTERMSIG(status));
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    ReadSome(std::chrono::milliseconds(10));
  }
}

namespace {

// Each thread's state letter and its count of times it ran, as one string; "" once the process is gone.
std::string ThreadActivity(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return "";
  std::string activity;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) continue;
    activity += text[close + 2];
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) activity += line.substr(line.find(':'));
    }
    activity += ';';
  }
  closedir(dir);
  return activity;
}

}  // namespace

std::string WithoutPasteSwitches(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with(pasteModeOn) || rest.starts_with(pasteModeOff)) {
      at += pasteModeOn.size();
    } else {
      shown += text[at++];
    }
  }
  return shown;
}

std::string_view LastPasteSwitch(std::string_view text) {
  const std::size_t on = text.rfind(pasteModeOn), off = text.rfind(pasteModeOff);
  if (on == std::string_view::npos && off == std::string_view::npos) return {};
  if (on == std::string_view::npos) return pasteModeOff;
  if (off == std::string_view::npos) return pasteModeOn;
  return on > off ? pasteModeOn : pasteModeOff;
}

bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool WaitUntilAsleep(pid_t pid, std::chrono::milliseconds timeout) {
  std::string last;
  int same = 0;
  bool ended = false;
  const bool asleep = PollUntil(
      [&] {
        const std::string now = ThreadActivity(pid);
        ended = now.empty();
        bool allSleeping = true;
        for (std::size_t i = 0; i < now.size(); i = now.find(';', i) + 1) {
          if (now[i] != 'S') allSleeping = false;
        }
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
        still = now == written && now > 0 ? still + 1 : 0;
        written = now;
        return still >= 20;
      },
      timeout);
}

long ProcFigure(pid_t pid, const char* file, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  const std::string prefix = std::string(name) + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

}  // namespace hollowmerle::test
