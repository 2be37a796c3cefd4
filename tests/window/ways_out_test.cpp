// Every way a run ends besides the game's own: the display going away, signals from the very
// start, a display that cannot be opened or drawn on; and the colours on displays of odd depths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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

void ReachPrompt(GameSession& session) {
  session.WaitForRows("the title", TitleRows());
  session.Keys({"space"});
  session.WaitForRows("the first turn", TurnRows(1));
}

const Wait waits[] = {
    {"Title", [](GameSession& s) { s.WaitForRows("the title", TitleRows()); }},
    {"Prompt", ReachPrompt},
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
};

// gtest names a failing case by these.
void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }
void PrintTo(const Loss& loss, std::ostream* out) { *out << loss.name; }

// The longest a run may take to end once its display is gone; it takes a few milliseconds.
constexpr auto lostWithin = 200ms;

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
  EXPECT_LT(took, lostWithin) << "the run took " << took.count() << " us to end";
  RecordProperty("end_us", static_cast<int>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(EveryWait, LostDisplayTest,
                         testing::Combine(testing::ValuesIn(waits), testing::ValuesIn(losses)), [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Whether the process has a handler of `signal` installed, as /proc tells.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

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
  ChildProcess game({GameProgram()}, display.Environment());
  // The dynamic loader runs before main, and no program can handle a signal there; the
  // handlers come first thing in main, which this waits for.
  while (!Catches(game.Pid(), early.signal)) {
    ASSERT_TRUE(game.Running() && !game.WaitForExit(0ms)) << "the game ended before it handled signals";
    std::this_thread::sleep_for(100us);
  }
  const auto handled = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  RecordProperty("handlers_us", static_cast<int>(handled.count()));
  EXPECT_LT(handled, 50ms) << "the handlers came " << handled.count() << " us after the start";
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
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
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
  std::vector<std::string> environment = EnvironmentWith(c.environment);
  std::string message = c.message;
  if (message.find("%s") != std::string::npos) {
    const std::string unused = UnusedDisplay();
    environment.push_back("DISPLAY=" + unused);
    message.replace(message.find("%s"), 2, unused);
  }
  const auto started = Clock::now();
  const CommandResult result = RunCommand({GameProgram()}, environment);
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

}  // namespace
}  // namespace hollowmerle::e2e
