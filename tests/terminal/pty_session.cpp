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

// Both SettingsBefore and Settings come from this function, so a test can compare two states of
// the terminal as plain strings.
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

  int terminal = -1;
  if (openpty(&master, &terminal, nullptr, &settings, &size) != 0) throw std::runtime_error("openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // The program leads a session of its own on the terminal, as a login shell's job would.
  program = std::make_unique<ChildProcess>(Launch{.argv = argv,
                                                  .environment = EnvironmentWith(environment),
                                                  .input = terminal,
                                                  .output = terminal,
                                                  .errors = terminal,
                                                  .newSession = true});
  close(terminal);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  program.reset();  // killed if it still runs, before its terminal goes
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
    // poll reports a closed side at once, so without this pause the callers' loops would spin
    // until their timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the program's side closed: EIO
    return false;
  }
  output.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtySession::WaitFor(std::string_view text, std::size_t from, std::chrono::milliseconds timeout) {
  const auto shown = [&] { return output.size() > from && output.find(text, from) != std::string::npos; };
  // Each look reads what came within 20 ms, so the wait needs no pause of its own.
  return PollUntil([&] { return shown() || (ReadSome(std::chrono::milliseconds(20)) && shown()); }, timeout,
                   std::chrono::milliseconds(0));
}

// The quiet time starts anew after each read, so a program that keeps printing keeps this going.
void PtySession::Drain(std::chrono::milliseconds quiet) {
  while (ReadSome(quiet)) {
  }
}

void PtySession::Settle() {
  // Asleep with nothing more to read; a program blocked on a full terminal sleeps too, until it is read.
  do {
    if (!WaitUntilAsleep(program->Pid())) break;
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

void PtySession::Signal(int signal) { kill(program->Pid(), signal); }

void PtySession::Hangup() {
  if (master >= 0) close(master);
  // poll skips a negative descriptor and just waits out its time, so WaitExit still works after a
  // hang-up, and the destructor does not close twice.
  master = -1;
}

std::optional<int> PtySession::WaitExit(std::chrono::milliseconds timeout) {
  std::optional<ExitStatus> status;
  // Its output is read while it ends, so a program blocked on a full terminal can finish.
  const auto ended = [&] { return (status = program->WaitForExit(std::chrono::milliseconds(0))).has_value(); };
  if (!PollUntil([&] { return ended() || (ReadSome(std::chrono::milliseconds(10)), ended()); }, timeout,
                 std::chrono::milliseconds(0))) {
    return std::nullopt;
  }
  Drain(std::chrono::milliseconds(20));
  if (status->Exited()) return status->Code();
  std::fprintf(stderr, "the program ended: %s\n", status->Describe().c_str());
  return std::nullopt;
}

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

}  // namespace hollowmerle::test
