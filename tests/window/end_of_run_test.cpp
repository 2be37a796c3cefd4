// Ending a run from outside at every point where the game waits: the window closed as a window
// manager closes it, Ctrl+Break, SIGTERM, SIGINT and SIGHUP. Each ends the game at once with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include "harness/session.h"

namespace hollowmerle::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a run may take to end once it was told to.
constexpr auto endWithin = 200ms;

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

void ReachCommand(GameSession& session, std::string_view typed, const Rows& shown) {
  ReachPrompt(session);
  session.Type(typed);
  session.WaitForRows(typed, shown);
}

const Wait waits[] = {
    {"Title", [](GameSession& s) { s.WaitForRows("the title", TitleRows()); }},
    {"EmptyPrompt", ReachPrompt},
    {"TypedLine", [](GameSession& s) { ReachCommand(s, "nor", TurnRows(1, "nor")); }},
    {"Help", [](GameSession& s) { ReachCommand(s, "help\n", HelpRows()); }},
    {"LookAround", [](GameSession& s) { ReachCommand(s, "look\n", LookRows(1, "look")); }},
    {"Lantern", [](GameSession& s) { ReachCommand(s, "take lantern\n", LanternRows()); }},
    {"EndOfRun", [](GameSession& s) { ReachCommand(s, "quit\n", QuitRows(1, "quit")); }},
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
    // X turns Ctrl+Pause into the keysym Break.
    {"CtrlBreak", [](GameSession& s) { s.Keys({"ctrl+Pause"}); }},
    {"Sigterm", [](GameSession& s) { s.Game().Signal(SIGTERM); }},
    {"Sigint", [](GameSession& s) { s.Game().Signal(SIGINT); }},
    // The terminal that started the game was closed.
    {"Sighup", [](GameSession& s) { s.Game().Signal(SIGHUP); }},
};

// Sends the fault and checks the run ends cleanly and at once. The time counts from before the
// fault is sent (for a key, from before xdotool starts) to the moment waitpid reports the end.
void EndRun(GameSession& session, const Fault& fault) {
  const auto sent = Clock::now();
  fault.send(session);
  const auto status = session.WaitForExit(10s);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
  ASSERT_TRUE(status) << "the game still runs 10 s after " << fault.name;
  EXPECT_TRUE(status->Exited()) << status->Describe();
  EXPECT_FALSE(status->CoreDumped());
  EXPECT_EQ(status->Code(), 0) << status->Describe();
  EXPECT_LT(took, endWithin) << "the run took " << took.count() << " us to end";
  testing::Test::RecordProperty("end_us", static_cast<int>(took.count()));
}

class EndOfRunTest : public testing::TestWithParam<std::tuple<Wait, Fault>> {};

TEST_P(EndOfRunTest, EndsAtOnceWithStatusZero) {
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
