// Ending a run from outside at every point where the game waits: the window closed as a window
// manager closes it, Ctrl+Break, SIGTERM, SIGINT and SIGHUP. Each ends the game with status 0; how
// fast is measured by bench/run.sh.
#include <gtest/gtest.h>
#include <signal.h>

#include "harness/session.h"

namespace hollowmerle::e2e {
namespace {

// How long a run may take to end once it was told to before the test calls it a hang. The time it
// takes is a figure of bench/run.sh, not a test: this only catches a run that does not end.
constexpr auto hangAfter = 10s;

// The points where the game waits, and how a player gets there.
struct Wait {
  const char* name;
  void (*reach)(GameSession&);
};

void ReachCommand(GameSession& session, std::string_view typed, const Rows& shown) {
  ReachPrompt(session);
  session.Type(typed);
  session.WaitForRows(typed, shown);
}

const Wait waits[] = {
    {"Title", [](GameSession& s) { s.WaitForRows("the title", TitleRows()); }},
    {"EmptyPrompt", [](GameSession& s) { ReachPrompt(s); }},
    {"TypedLine", [](GameSession& s) { ReachCommand(s, "nor", TurnRows(1, "nor")); }},
    {"Help", [](GameSession& s) { ReachCommand(s, "help\n", HelpRows()); }},
    {"LookAround", [](GameSession& s) { ReachCommand(s, "look\n", LookRows()); }},
    {"Lantern", [](GameSession& s) { ReachCommand(s, "take lantern\n", LanternRows()); }},
    {"EndOfRun", [](GameSession& s) { ReachCommand(s, std::string(quitLine) + "\n", QuitRows()); }},
    {"Paused",
     [](GameSession& s) {
       ReachCommand(s, "no", TurnRows(1, "no"));
       s.Keys({"Pause"});
       // Nothing on the screen tells that the game is paused. Alt+Enter is no key to the game and
       // leaves the pause on; once its effect shows, the window has handled the Pause before it.
       s.ToggleFullScreen(true);
       s.ToggleFullScreen(false);
     }},
};

// The ways a run is ended from outside.
struct Fault {
  const char* name;
  void (*send)(GameSession&);
};

// gtest names a failing case by these.
void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

const Fault faults[] = {
    {"WindowClosed", [](GameSession& s) { SendDeleteWindow(s.Display().Connection(), s.Window()); }},
    // xdotool holds Control_L and presses Pause; SDL reports the key Pause with left Ctrl held.
    {"CtrlBreak", [](GameSession& s) { s.Keys({"ctrl+Pause"}); }},
    {"Sigterm", [](GameSession& s) { s.Game().Signal(SIGTERM); }},
    {"Sigint", [](GameSession& s) { s.Game().Signal(SIGINT); }},
    // The terminal that started the game was closed.
    {"Sighup", [](GameSession& s) { s.Game().Signal(SIGHUP); }},
};

// Sends the fault and checks the run ends, cleanly.
void EndRun(GameSession& session, const Fault& fault) {
  fault.send(session);
  const auto status = session.WaitForExit(hangAfter);
  ASSERT_TRUE(status) << "the game still runs " << hangAfter.count() << " s after " << fault.name;
  EXPECT_TRUE(status->Exited()) << status->Describe();
  EXPECT_FALSE(status->CoreDumped());
  EXPECT_EQ(status->Code(), 0) << status->Describe();
}

class EndOfRunTest : public testing::TestWithParam<std::tuple<Wait, Fault>> {};

TEST_P(EndOfRunTest, EndsWithStatusZero) {
  const auto& [wait, fault] = GetParam();
  GameSession session;
  wait.reach(session);
  EndRun(session, fault);
}

INSTANTIATE_TEST_SUITE_P(EveryWait, EndOfRunTest, testing::Combine(testing::ValuesIn(waits), testing::ValuesIn(faults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The same end, over and over on one X server: not one run hangs.
TEST(EndOfRunRepeatTest, TwentyRunsInARowEndEveryTime) {
  GameSession session;
  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    if (run > 1) session.StartGame();
    ReachPrompt(session);
    EndRun(session, faults[0]);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace hollowmerle::e2e
