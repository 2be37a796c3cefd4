// Every way a run ends besides the game's own: the display going away, signals from the very
// start, a display that cannot be opened or drawn on; and the colours on displays of odd depths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <thread>

#include "harness/session.h"

namespace hollowmerle::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string tryTheTerminal = "hollowmerle: hollowmerle-term plays the game in a terminal\n";

// The points where the game waits, and how a player gets there.
struct Wait {
  const char* name;
  void (*reach)(GameSession&);
};

const Wait waits[] = {
    {"Title", [](GameSession& s) { s.WaitForRows("the title", TitleRows()); }},
    {"Prompt", [](GameSession& s) { ReachPrompt(s); }},
    {"KeyWait",
     [](GameSession& s) {
       ReachPrompt(s);
       s.Type("help\n");
       s.WaitForRows("the help screen", HelpRows());
     }},
    // Busy with a burst of keys: Xlib, not the window's wait, is the first to find the connection gone.
    {"Typing",
     [](GameSession& s) {
       ReachPrompt(s);
       Display* x = s.Display().Connection();
       FloodKeys(x, {KeycodeOf(x, 'a'), KeycodeOf(x, 'b')}, 3000);
     }},
};

// The ways a display goes away under the game.
struct Loss {
  const char* name;
  void (*cause)(GameSession&);
};

const Loss losses[] = {
    {"ServerKilled", [](GameSession& s) { s.Display().KillServer(SIGKILL); }},
    {"ServerTerminated", [](GameSession& s) { s.Display().KillServer(SIGTERM); }},
    // As xkill does: the server cuts the game's connection.
    {"ClientKilled", [](GameSession& s) { KillClientOf(s.Display().Connection(), s.Window()); }},
    // As xdotool windowclose does: another client destroys the game's window.
    {"WindowDestroyed", [](GameSession& s) { DestroyWindow(s.Display().Connection(), s.Window()); }},
};

// gtest names a failing case by these.
void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }
void PrintTo(const Loss& loss, std::ostream* out) { *out << loss.name; }

class LostDisplayTest : public testing::TestWithParam<std::tuple<Wait, Loss>> {};

TEST_P(LostDisplayTest, SaysSoAndEndsWithStatus3) {
  const auto& [wait, loss] = GetParam();
  GameSession session;
  wait.reach(session);
  const auto sent = Clock::now();
  loss.cause(session);
  const auto status = session.WaitForExit(10s);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
  ASSERT_TRUE(status) << "the game still runs 10 s after its display went away";
  EXPECT_FALSE(status->CoreDumped());
  EXPECT_EQ(status->Code(), 3) << status->Describe();
  EXPECT_EQ(session.ErrorOutput(), "hollowmerle: lost the display\n");
  RecordProperty("end_us", static_cast<int>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(EveryWait, LostDisplayTest,
                         testing::Combine(testing::ValuesIn(waits), testing::ValuesIn(losses)), [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A signal that ends the run, sent so early that the window is not open yet: the handlers are
// installed first thing, so it ends the run with status 0 as it does later.
struct EarlySignal {
  const char* name;
  int signal;
  std::chrono::milliseconds after;  // after the handlers are in place
};

// gtest names a failing case by this.
void PrintTo(const EarlySignal& early, std::ostream* out) { *out << early.name; }

class EarlySignalTest : public testing::TestWithParam<EarlySignal> {};

TEST_P(EarlySignalTest, EndsTheRunWithStatus0) {
  const EarlySignal& early = GetParam();
  VirtualDisplay display;
  const auto started = Clock::now();
  ChildProcess game({.argv = {GameProgram()}, .environment = display.Environment()});
  // The dynamic loader runs before main, and no program can handle a signal there; the
  // handlers come first thing in main, which this waits for.
  while (!CatchesSignal(game.Pid(), early.signal)) {
    ASSERT_TRUE(game.Running() && !game.WaitForExit(0ms)) << "the game ended before it handled signals";
    std::this_thread::sleep_for(100us);
  }
  const auto handled = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  RecordProperty("handlers_us", static_cast<int>(handled.count()));  // how soon is a figure of bench/run.sh
  std::this_thread::sleep_for(early.after);
  game.Signal(early.signal);
  const auto status = game.WaitForExit(10s);
  ASSERT_TRUE(status) << "the game still runs 10 s after the signal";
  EXPECT_TRUE(status->Exited()) << status->Describe();
  EXPECT_EQ(status->Code(), 0) << status->Describe();
}

INSTANTIATE_TEST_SUITE_P(Signals, EarlySignalTest,
                         testing::Values(EarlySignal{"SigtermAtOnce", SIGTERM, 0ms},
                                         EarlySignal{"SigtermAfter10ms", SIGTERM, 10ms},
                                         EarlySignal{"SigtermAfter50ms", SIGTERM, 50ms},
                                         EarlySignal{"SigintAtOnce", SIGINT, 0ms},
                                         EarlySignal{"SighupAtOnce", SIGHUP, 0ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the process has mapped a file whose name holds `name`, as /proc tells.
bool Maps(pid_t pid, std::string_view name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// SIGTERM from the moment exec returns to 10 ms after, over and over. The handlers come before
// SDL and X are loaded, so a signal that finds SDL loaded ends the run with status 0. Before the
// handlers (the dynamic loader's first moments, a figure of bench/run.sh) the signal's default
// action may still end it. The last case of each round waits until SDL is loaded.
TEST(EarlySignalFromExecTest, OnceSdlIsLoadedSigtermEndsTheRunWithStatus0) {
  VirtualDisplay display;
  int killedBeforeHandlers = 0;
  for (int run = 0; run < 120; ++run) {
    const int step = run % 12;  // 0 to 10 ms, then once SDL is loaded
    SCOPED_TRACE("run " + std::to_string(run) + ", step " + std::to_string(step));
    ChildProcess game({.argv = {GameProgram()}, .environment = display.Environment(), .quiet = true});
    const auto execed = Clock::now();  // the child has run exec when ChildProcess returns
    bool sdlLoaded = false;
    if (step <= 10) {
      std::this_thread::sleep_until(execed + std::chrono::milliseconds(step));
      sdlLoaded = Maps(game.Pid(), "libSDL");
    } else {
      while (!(sdlLoaded = Maps(game.Pid(), "libSDL"))) {
        ASSERT_TRUE(game.Running() && !game.WaitForExit(0ms)) << "the game ended before it loaded SDL";
        ASSERT_LT(Clock::now() - execed, screenTimeout) << "the game never loaded SDL";
      }
    }
    game.Signal(SIGTERM);
    const auto status = game.WaitForExit(10s);
    ASSERT_TRUE(status) << "the game still runs 10 s after the signal";
    if (sdlLoaded) {
      EXPECT_EQ(status->Code(), 0) << "SIGTERM with SDL loaded: " << status->Describe();
    } else if (status->Signalled()) {
      EXPECT_EQ(WTERMSIG(status->raw), SIGTERM) << status->Describe();
      ++killedBeforeHandlers;
    } else {
      EXPECT_EQ(status->Code(), 0) << status->Describe();
    }
    if (HasFailure()) return;
  }
  RecordProperty("killed_before_handlers", killedBeforeHandlers);  // of 120; a figure, not a limit
}

// The window's module is missing beside the program: it says so and ends with status 1.
TEST(NoModuleTest, SaysWhatIsWrongAndExitsWithStatus1) {
  char folder[] = "/tmp/hollowmerle-no-module-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string program = std::string(folder) + "/hollowmerle";
  {
    std::ifstream from(GameProgram(), std::ios::binary);
    std::ofstream to(program, std::ios::binary);
    to << from.rdbuf();
  }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  VirtualDisplay display;
  const CommandResult result = RunCommand({.argv = {program}, .environment = display.Environment()});
  unlink(program.c_str());
  rmdir(folder);
  EXPECT_EQ(result.status.Code(), 1) << result.status.Describe();
  EXPECT_TRUE(result.errors.starts_with("hollowmerle: cannot start: cannot load the window: ")) << result.errors;
}

// A display number no server has: neither its socket nor its lock file exists.
std::string UnusedDisplay() {
  for (int number = 99;; ++number) {
    struct stat unused;
    const std::string n = std::to_string(number);
    if (stat(("/tmp/.X11-unix/X" + n).c_str(), &unused) != 0 && stat(("/tmp/.X" + n + "-lock").c_str(), &unused) != 0) {
      return ":" + n;
    }
  }
}

// The environment without DISPLAY and the SDL driver choice, plus `extra`.
std::vector<std::string> WithoutDisplay(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (const std::string& variable : EnvironmentFor("")) {
    if (!variable.starts_with("DISPLAY=")) environment.push_back(variable);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

// A display that cannot be opened: the message says why and names the terminal program.
struct NoDisplay {
  const char* name;
  std::vector<std::string> environment;  // added to the environment without DISPLAY
  std::string message;                   // the first line
};

// gtest names a failing case by this.
void PrintTo(const NoDisplay& c, std::ostream* out) { *out << c.name; }

class NoDisplayTest : public testing::TestWithParam<NoDisplay> {};

TEST_P(NoDisplayTest, SaysWhatIsWrongAndExitsWithStatus1) {
  const NoDisplay& c = GetParam();
  std::vector<std::string> environment = WithoutDisplay(c.environment);
  std::string message = c.message;
  if (message.find("%s") != std::string::npos) {
    const std::string unused = UnusedDisplay();
    environment.push_back("DISPLAY=" + unused);
    message.replace(message.find("%s"), 2, unused);
  }
  const auto started = Clock::now();
  const CommandResult result = RunCommand({.argv = {GameProgram()}, .environment = environment});
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  EXPECT_EQ(result.status.Code(), 1) << result.status.Describe();
  EXPECT_EQ(result.errors, "hollowmerle: cannot open the window: " + message + "\n" + tryTheTerminal);
  RecordProperty("took_ms", static_cast<int>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplayTest,
    testing::Values(NoDisplay{"DisplayUnset", {}, "no display (DISPLAY is not set)"},
                    NoDisplay{"DisplayEmpty", {"DISPLAY="}, "no display (DISPLAY is not set)"},
                    NoDisplay{"DisplayWithoutServer", {}, "cannot connect to the display '%s'"},
                    // An empty choice of driver is none: the game still asks X11 for its window.
                    NoDisplay{"EmptyDriverChoice", {"SDL_VIDEODRIVER="}, "no display (DISPLAY is not set)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A descriptor the game needs cannot be made (every one the process may open is in use): it
// says so and ends with status 1, before the game starts.
struct NoDescriptor {
  const char* name;
  const char* call;  // the call that fails
  std::string message;
};

// gtest names a failing case by this.
void PrintTo(const NoDescriptor& c, std::ostream* out) { *out << c.name; }

class NoDescriptorTest : public testing::TestWithParam<NoDescriptor> {};

TEST_P(NoDescriptorTest, SaysWhatIsWrongAndExitsWithStatus1) {
  const NoDescriptor& c = GetParam();
  VirtualDisplay display;
  std::vector<std::string> environment = display.Environment();
  environment.push_back("LD_PRELOAD=" FAILING_CALLS_LIBRARY);
  environment.push_back(std::string("HOLLOWMERLE_FAIL=") + c.call);
  int errors[2];
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  ChildProcess game({.argv = {GameProgram()}, .environment = environment, .errors = errors[1]});
  close(errors[1]);
  const auto status = game.WaitForExit(screenTimeout);
  if (!status) game.Signal(SIGKILL);
  const std::string said = ReadAll(errors[0]);
  close(errors[0]);
  ASSERT_TRUE(status) << "the game went on without it";
  EXPECT_EQ(status->Code(), 1) << status->Describe();
  EXPECT_EQ(said, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, NoDescriptorTest,
    testing::Values(NoDescriptor{"SignalPipe", "pipe2",
                                 "hollowmerle: cannot start: cannot make a pipe: Too many open files\n"},
                    NoDescriptor{"WakeUpEventfd", "eventfd",
                                 "hollowmerle: cannot open the window: cannot make an eventfd: Too many open files\n" +
                                     tryTheTerminal}),
    [](const auto& info) { return std::string(info.param.name); });

// On 16-bit, 8-bit and 30-bit displays the window shows the palette's colours exactly, and plays.
// (SDL 1.2 prefers DirectColor on 16 bits, gives 8 bits a palette of its own choosing, and draws
// nothing in a 30-bit visual.)
class DepthTest : public testing::TestWithParam<int> {};

TEST_P(DepthTest, ShowsExactlyBlackAndGreen) {
  GameSession session("", GetParam());
  session.WaitForRows("the title", TitleRows());
  const Capture title = session.Grab();
  EXPECT_TRUE(OnlyBlackAndGreen(title)) << "colours seen: " << title.Colours().size();
  session.Keys({"space"});
  session.WaitForRows("the first turn", TurnRows(1));
  session.Type("n\n");
  session.WaitForRows("the second location", TurnRows(2));
  EXPECT_TRUE(OnlyBlackAndGreen(session.Grab()));
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTest, testing::Values(16, 8, 30),
                         [](const auto& info) { return std::to_string(info.param) + "Bits"; });

// A display that turns the first `refusals` connections away, as a busy server does, by
// closing each as soon as it is accepted, and passes every later one on to a real server.
class RefusingDisplay {
 public:
  RefusingDisplay(const std::string& realName, int refusals) : name(UnusedDisplay()), refusalsLeft(refusals) {
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = Abstract(name);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), AddressSize(name)) != 0 ||
        listen(listener, 16) != 0) {
      throw std::runtime_error(std::string("cannot listen for ") + name + ": " + std::strerror(errno));
    }
    real = Abstract(realName);
    realSize = AddressSize(realName);
    thread = std::thread([this] { Serve(); });
  }
  ~RefusingDisplay() {
    stop = true;
    shutdown(listener, SHUT_RDWR);
    thread.join();
    close(listener);
  }
  RefusingDisplay(const RefusingDisplay&) = delete;
  RefusingDisplay& operator=(const RefusingDisplay&) = delete;

  const std::string& Name() const { return name; }
  int Refused() const { return refused; }

 private:
  // Where a local X server listens: the abstract socket "/tmp/.X11-unix/X<number>".
  static sockaddr_un Abstract(const std::string& displayName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + displayName.substr(1);
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    return address;
  }

  // An abstract socket's name is exactly as long as its address says.
  static socklen_t AddressSize(const std::string& displayName) {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen("/tmp/.X11-unix/X") +
                                  displayName.size() - 1);
  }

  void Serve() {
    std::vector<std::thread> relays;
    while (!stop) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) break;
      if (refusalsLeft > 0) {
        --refusalsLeft;
        ++refused;
        // Closed with the client's greeting unread: the client reads ECONNRESET.
        pollfd greeting{client, POLLIN, 0};
        poll(&greeting, 1, 1000);
        close(client);
        continue;
      }
      relays.emplace_back([this, client] { Relay(client); });
    }
    for (std::thread& relay : relays) relay.join();
  }

  // Passes bytes both ways between a client and the real server until either side closes.
  void Relay(int client) {
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = real;
    if (connect(server, reinterpret_cast<sockaddr*>(&address), realSize) == 0) {
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buffer[65536];
      while (!stop && poll(ends, 2, 100) >= 0) {
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
          if (ends[i].revents == 0) continue;
          const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
          done = n <= 0 || write(ends[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n;
        }
        if (done) break;
      }
    }
    close(server);
    close(client);
  }

  std::string name;
  int listener = -1;
  sockaddr_un real{};
  socklen_t realSize = 0;
  std::atomic<int> refusalsLeft;
  std::atomic<int> refused{0};
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Every one of the game's three connections (its check, SDL's two) is turned away once first:
// the game tries again and opens its window.
TEST(RefusedConnectionTest, TheGameTriesAgainAndOpensItsWindow) {
  VirtualDisplay display;
  RefusingDisplay refusing(display.Name(), 3);
  std::vector<std::string> environment = WithoutDisplay({"DISPLAY=" + refusing.Name()});
  int errors[2];
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  ChildProcess game({.argv = {GameProgram()}, .environment = environment, .errors = errors[1]});
  close(errors[1]);
  std::optional<XWindow> window;
  const auto deadline = Clock::now() + screenTimeout;
  while (!(window = FindWindowOf(display.Connection(), game.Pid()))) {
    const auto status = game.WaitForExit(10ms);
    if (status) {
      const std::string said = ReadAll(errors[0]);
      close(errors[0]);
      FAIL() << "the game gave up: " << status->Describe() << ", saying: " << said;
    }
    ASSERT_LT(Clock::now(), deadline) << "the game's window did not appear";
  }
  close(errors[0]);
  EXPECT_EQ(refusing.Refused(), 3);
  EXPECT_EQ(FactsOf(display.Connection(), *window).name, "Untitled");
  game.Signal(SIGTERM);
  const auto status = game.WaitForExit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Code(), 0) << status->Describe();
}

}  // namespace
}  // namespace hollowmerle::e2e
