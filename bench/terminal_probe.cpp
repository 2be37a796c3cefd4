// Measures hollowmerle-term from outside through a pseudo-terminal, beside references in the
// same run, and prints the figures as key=value lines for bench/run.sh:
//   * idle: bytes written and wake-ups (context switches of all threads) at each wait, both modes,
//     beside `cat` blocked in read() on a terminal;
//   * key to the first echoed byte, both modes, beside the plain ncursesw echo program;
//   * bytes per echoed key in the full-screen mode, beside the same program;
//   * the bytes of a whole turn in the stream mode, beside the text the game printed in it;
//   * resident memory over N seconds of endless piped input: `yes N |` and `< /dev/zero`;
//   * the time from the start of the process to its handlers of SIGTERM;
//   * an Escape whose sequence comes 50 ms later (half the Escape wait), in separate reads: one key.
//
//   hm_terminal_probe HOLLOWMERLE_TERM PLAIN_CURSES [--idle-seconds N] [--keys N] [--rss-seconds N]
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "game/texts.h"
#include "headless/headless.h"
#include "tests/terminal/pty_session.h"

namespace {

using hollowmerle::test::CatchesSignal;
using hollowmerle::test::PtySession;
using hollowmerle::test::ResidentKiB;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::vector<std::string> environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};

// The context switches of all the process's threads so far.
long ContextSwitches(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::atol(line.substr(line.find(':') + 1).c_str());
      }
    }
  }
  closedir(dir);
  return total;
}

struct Idle {
  std::size_t bytes;
  double wakeupsPerSecond;
};

// What a settled program writes and how often it wakes over `seconds`.
Idle MeasureIdle(PtySession& session, int seconds) {
  session.Drain(300ms);
  const std::size_t bytes = session.Output().size();
  const long before = ContextSwitches(session.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long after = ContextSwitches(session.Pid());
  session.Drain(50ms);
  return {session.Output().size() - bytes, double(after - before) / seconds};
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return -1;
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * double(values.size())))];
}

struct Latency {
  double median, p99, bytesPerKey;
  int missed;
};

// Types a letter and Backspace in turn, timing each from the write to the first byte back.
Latency MeasureKeys(PtySession& session, int keys) {
  session.Drain(300ms);
  std::vector<double> ms;
  int missed = 0;
  const std::size_t start = session.Output().size();
  for (int i = 0; i < keys; ++i) {
    const std::size_t from = session.Output().size();
    const auto t0 = Clock::now();
    session.Send(i % 2 == 0 ? "a" : "\x7f");
    pollfd fd{session.Master(), POLLIN, 0};
    if (poll(&fd, 1, 1000) <= 0) {
      ++missed;
      continue;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    session.WaitFor("", from, 0ms);
    session.Drain(3ms);  // the rest of this key's output, so the next key is timed alone
  }
  return {Percentile(ms, 0.5), Percentile(ms, 0.99), double(session.Output().size() - start) / keys, missed};
}

// What the game shows at its waits, from its own tables: the title's last line, the compass's
// letters between its hyphens, and the help's key prompt.
const std::string_view titleShown = hollowmerle::titleScreen[std::size(hollowmerle::titleScreen) - 1];
const std::string_view compassShown = [] {
  const std::string_view line = hollowmerle::compassBlock[2];
  return line.substr(line.find_first_not_of('-'), line.find_last_not_of('-') - line.find_first_not_of('-') + 1);
}();
const std::string_view helpShown = hollowmerle::helpScreen[std::size(hollowmerle::helpScreen) - 1];

// Starts hollowmerle-term and brings it to its first prompt.
void ToPrompt(PtySession& session) {
  session.WaitFor(titleShown);
  session.Send(" ");
  session.WaitFor(compassShown);
}

void Print(const char* name, double value) { std::printf("%s=%.4g\n", name, value); }

struct Resident {
  long first, largest, last;
};

// Runs `command` through the shell with the game's output to /dev/null, and follows its memory for `seconds`.
Resident MeasureResident(const std::string& command, int seconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl("/bin/sh", "sh", "-c", ("exec " + command + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  // The game: the shell itself once it has exec'd, or the shell's child at the end of a pipeline.
  const auto isGame = [](pid_t p) {
    std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.rfind("hollowmerle", 0) == 0;
  };
  pid_t game = -1;
  for (int i = 0; i < 400 && game < 0; ++i) {
    if (isGame(pid)) game = pid;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; game < 0 && children >> child;) {
      if (isGame(child)) game = child;
    }
    if (game < 0) std::this_thread::sleep_for(5ms);
  }
  Resident r{-1, -1, -1};
  for (const auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
    const long kib = ResidentKiB(game);
    if (kib < 0) break;
    if (r.first < 0) r.first = kib;
    r.largest = std::max(r.largest, kib);
    r.last = kib;
    std::this_thread::sleep_for(250ms);
  }
  kill(-pid, SIGKILL);
  while (waitpid(-pid, nullptr, 0) > 0) {
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hm_terminal_probe HOLLOWMERLE_TERM PLAIN_CURSES [--idle-seconds N] [--keys N]\n");
    return 2;
  }
  const std::string game = argv[1], plain = argv[2];
  int idleSeconds = 10, keys = 500, rssSeconds = 20;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--idle-seconds") idleSeconds = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--keys") keys = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--rss-seconds") rssSeconds = std::atoi(argv[i + 1]);
  }

  // Idle at each wait, both modes.
  for (const bool screen : {false, true}) {
    const std::string mode = screen ? "screen" : "stream";
    std::vector<std::string> args = {game};
    if (screen) args.push_back("--screen");
    PtySession session(args, environment);
    session.WaitFor(titleShown);
    const Idle title = MeasureIdle(session, idleSeconds);
    session.Send(" ");
    session.WaitFor(compassShown);
    const Idle prompt = MeasureIdle(session, idleSeconds);
    session.Send("HELP\r");
    session.WaitFor(helpShown);
    const Idle help = MeasureIdle(session, idleSeconds);
    for (const auto& [name, idle] : {std::pair{"title", title}, {"prompt", prompt}, {"help", help}}) {
      std::printf("term_idle_%s_%s_bytes=%zu\n", mode.c_str(), name, idle.bytes);
      Print(("term_idle_" + mode + "_" + name + "_wakeups_per_s").c_str(), idle.wakeupsPerSecond);
    }
  }
  {
    PtySession cat({"/bin/cat"}, environment);
    const Idle idle = MeasureIdle(cat, idleSeconds);
    std::printf("term_idle_cat_bytes=%zu\n", idle.bytes);
    Print("term_idle_cat_wakeups_per_s", idle.wakeupsPerSecond);
  }

  // Key to echo, and the bytes of each echoed key.
  for (const bool screen : {false, true}) {
    const std::string mode = screen ? "screen" : "stream";
    std::vector<std::string> args = {game};
    if (screen) args.push_back("--screen");
    PtySession session(args, environment);
    ToPrompt(session);
    const Latency l = MeasureKeys(session, keys);
    Print(("term_key_" + mode + "_median_ms").c_str(), l.median);
    Print(("term_key_" + mode + "_p99_ms").c_str(), l.p99);
    Print(("term_key_" + mode + "_bytes_per_key").c_str(), l.bytesPerKey);
    std::printf("term_key_%s_missed=%d\n", mode.c_str(), l.missed);
  }
  {
    PtySession session({plain}, environment);
    session.WaitFor("> ");
    const Latency l = MeasureKeys(session, keys);
    Print("term_key_plain_median_ms", l.median);
    Print("term_key_plain_p99_ms", l.p99);
    Print("term_key_plain_bytes_per_key", l.bytesPerKey);
    std::printf("term_key_plain_missed=%d\n", l.missed);
  }

  // A whole turn in the stream mode: from the Enter of "N" at the mouth to the next prompt.
  {
    PtySession session({game}, environment);
    ToPrompt(session);
    session.Drain(300ms);
    const std::size_t from = session.Output().size();
    session.Send("N\r");
    session.WaitFor("> ", from + 3);
    session.Drain(300ms);
    std::size_t bytes = session.Output().size() - from;
    // The terminal's ONLCR turns each line ending into CR LF; the program wrote LF.
    const std::string turn = session.Output().substr(from);
    bytes -= static_cast<std::size_t>(std::count(turn.begin(), turn.end(), '\r'));
    std::printf("term_turn_stream_bytes=%zu\n", bytes);

    // The text the game printed in that turn, each line with its line ending, and the echo of "N" and Enter.
    struct Counter final : hollowmerle::ConsoleObserver {
      std::size_t bytes = 0;
      void OnConsoleEvent(const hollowmerle::ConsoleEvent& e) override {
        if (e.kind == hollowmerle::ConsoleEvent::Kind::Printed) bytes += e.text.size() + (e.endLine ? 1 : 0);
        if (e.kind == hollowmerle::ConsoleEvent::Kind::Echoed) bytes += e.text.size();
        if (e.kind == hollowmerle::ConsoleEvent::Kind::LineEnded) bytes += 1;
      }
    } counter;
    hollowmerle::HeadlessConsole run(hollowmerle::RunGame);
    run.Press(hollowmerle::Key::Char(' '));
    run.Settle();
    run.Driven().SetObserver(&counter);
    run.Enter("N");
    run.Settle();
    run.Driven().SetObserver(nullptr);
    std::printf("term_turn_text_bytes=%zu\n", counter.bytes);
  }

  // Endless piped input: the memory over the whole measurement.
  for (const auto& [name, command] :
       {std::pair{"yes", "yes N | '" + game + "'"}, {"zero", "'" + game + "' </dev/zero"}}) {
    const Resident r = MeasureResident(command, rssSeconds);
    std::printf("term_rss_%s_first_kib=%ld\nterm_rss_%s_max_kib=%ld\nterm_rss_%s_last_kib=%ld\n", name, r.first, name,
                r.largest, name, r.last);
  }

  // From the start of the process to its handlers of the signals that end a run, as /proc shows them.
  {
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
      const auto t0 = Clock::now();
      PtySession session({game}, environment);
      for (const auto until = t0 + 5s; Clock::now() < until;) {
        if (CatchesSignal(session.Pid(), SIGTERM)) {
          ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          break;
        }
        std::this_thread::sleep_for(50us);
      }
    }
    Print("term_handlers_median_ms", Percentile(ms, 0.5));
    Print("term_handlers_max_ms", Percentile(ms, 1.0));
  }

  // An Escape, then the rest of its sequence 50 ms later in a read of its own: Up, which adds nothing.
  {
    constexpr int trials = 20;
    int oneKey = 0;
    for (int i = 0; i < trials; ++i) {
      PtySession session({game}, environment);
      ToPrompt(session);
      session.Drain(100ms);
      const std::size_t from = session.Output().size();
      session.Send("\x1b");
      std::this_thread::sleep_for(50ms);
      session.Send("[A");
      session.Drain(300ms);
      if (session.Output().size() == from) ++oneKey;  // a lone Escape would have echoed its glyph
    }
    std::printf("term_escape_split_one_key=%d\nterm_escape_split_trials=%d\n", oneKey, trials);
  }
  return 0;
}
