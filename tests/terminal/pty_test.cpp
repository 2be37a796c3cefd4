// hollowmerle-term on a pseudo-terminal, in both modes: typing and editing a line as in the
// window, the keys that add nothing, Escape alone, every way out, each of which leaves the
// terminal's settings as they were and the last line ended, a paste behind QUIT, a stop in the
// middle of a line, and keys typed while the terminal is too small.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "cave/cave.h"
#include "cave/locations.h"
#include "game/texts.h"
#include "tests/terminal/pty_session.h"

namespace hollowmerle::test {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> utf8 = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"};

// The game's own words at its waits, from its tables: the title's last line and the compass's
// letters between its hyphens.
const std::string_view titleShown = titleScreen[std::size(titleScreen) - 1];
const std::string_view compassShown = [] {
  const std::string_view line = compassBlock[2];
  return line.substr(line.find_first_not_of('-'), line.find_last_not_of('-') - line.find_first_not_of('-') + 1);
}();

// Leaves the title and waits for the first turn's compass.
void ToTheFirstTurn(PtySession& session) {
  ASSERT_TRUE(session.WaitFor(titleShown)) << session.Output();
  session.Send(" ");
  ASSERT_TRUE(session.WaitFor(compassShown)) << session.Output();
}

// The program in the stream mode, or in the full-screen mode when `screen`.
std::vector<std::string> Program(bool screen) {
  std::vector<std::string> argv = {HOLLOWMERLE_TERM};
  if (screen) argv.push_back("--screen");
  return argv;
}

// Checks what a run printed as the terminal's own again: the bracketed-paste mode, on while the
// game ran, is off, and what comes next, the shell's prompt, starts on a line of its own.
void ExpectTheTerminalGivenBack(const std::string& output) {
  EXPECT_NE(output.find(pasteModeOn), std::string::npos) << "a paste would not arrive as one piece";
  EXPECT_EQ(LastPasteSwitch(output), pasteModeOff) << "the bracketed-paste mode was left on";
  const std::string shown = WithoutPasteSwitches(output);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), '\n') << "the shell's prompt would follow the last line";
}

// Leaves the title, types Q at the first turn and waits for the end-of-run prompt.
void QuitAtTheFirstTurn(PtySession& session) {
  ASSERT_NO_FATAL_FAILURE(ToTheFirstTurn(session));
  session.Send("Q\r");
  ASSERT_TRUE(session.WaitFor(GameConsole::endPrompt));
}

// A line typed at the first prompt of the stream mode, and what the game prints for it.
struct TypedLine {
  const char* name;
  std::string first;       // typed alone before the line ("" for nothing)...
  std::string firstShows;  // ...and waited for until this is printed
  std::string typed;       // then typed, and Enter
  std::string answer;      // printed once the game took the line
  std::string shown;       // printed after the prompt; right after it when `shownFirst`
  bool shownFirst;
  std::string neverShown;  // never printed after the prompt ("" for no such check)
};
void PrintTo(const TypedLine& t, std::ostream* os) { *os << t.name; }

const std::string north{ExitsLine(1)};  // LOOK's answer at the first turn
const TypedLine typedLines[] = {
    // Echoed once, by the game, then Enter.
    {"TheGameEchoesWhatIsTypedAndAnswersTheLine", "", "", "look", north, "look\r\n", false, "looklook"},
    // "> " and 78 spaces fill the row; Q starts the next one; two Backspaces take Q and a space.
    {"BackspaceErasesAcrossTheWrappedRow", "", "", std::string(78, ' ') + "Q\x7f\x08LOOK", north, "Q\b \b\b \bLOOK",
     false, ""},
    // Ten Backspaces take LOOK and the six spaces of the Tab: "ab" is no command, and the turn begins again.
    {"TabFillsToTheNextMultipleOfEight", "", "", "ab\tLOOK" + std::string(10, '\x7f'), "> ", "ab      LOOK", false,
     "\t"},
    // 300 characters: the line keeps 255, and Backspace takes them all.
    {"TheLineStopsAt255Characters", "", "", std::string(300, 'x') + std::string(255, '\x7f') + "LOOK", north,
     std::string(255, 'x') + "\b \b", false, std::string(256, 'x')},
    // Up in normal and keypad-transmit mode, Ctrl+Up, F1, F5, Delete, Page Up, the Linux console's F1, kitty's F3.
    {"ExtendedKeysAddNothingToTheLine", "", "",
     "LO\x1b[A\x1bOA\x1b[1;5A\x1bOP\x1b[15~\x1b[3~\x1b[5~\x1b[[A\x1b[13;2~OK", north, "LOOK", false, "["},
    // Escape alone, after the wait for the rest of a sequence: its glyph, which Backspace takes.
    {"ALoneEscapeIsTheEscapeKey", "\x1b", "\u2190", "\x7fLOOK", north, "\u2190\b \bLOOK", true, ""},
    // A stray continuation byte, a broken-off lead byte, a byte that never starts a character, then é.
    {"InvalidUtf8IsDroppedAndValidUtf8IsDecoded", "", "", "\x80L\xc3O\xffOK\xc3\xa9\x7f", north, "LOOK\u00e9\b \b",
     false, ""},
    // An X10 mouse report (its last byte DEL), an SGR one, and overlong forms of Enter, Escape and 8.
    {"MouseReportsAndOverlongFormsTypeNothing", "", "",
     "L\x1b[M #\x7fO\x1b[<0;3;4MO\xe0\x80\x8dK\xe0\x80\x9b\xf0\x80\x80\xb8", north, "LOOK\r\n", true, ""},
};

class StreamPty : public ::testing::TestWithParam<TypedLine> {};

TEST_P(StreamPty, TypesTheLineAsTheWindowDoes) {
  const TypedLine& line = GetParam();
  PtySession session({HOLLOWMERLE_TERM}, utf8);
  ASSERT_TRUE(session.WaitFor(titleScreen[std::size(titleScreen) - 1])) << session.Output();
  session.Send(" ");
  ASSERT_TRUE(session.WaitFor("> ", session.Output().find(titleScreen[std::size(titleScreen) - 1])))
      << session.Output();
  const std::size_t mark = session.Output().size();
  if (!line.first.empty()) {
    session.Send(line.first);
    ASSERT_TRUE(session.WaitFor(line.firstShows, mark, 2s)) << session.Output().substr(mark);
  }
  session.Send(line.typed + "\r");
  ASSERT_TRUE(session.WaitFor(line.answer, mark, 5s))
      << "no '" << line.answer << "' after typing; output: " << session.Output().substr(mark);
  const std::string after = session.Output().substr(mark);
  if (line.shownFirst) {
    EXPECT_EQ(after.rfind(line.shown, 0), 0u) << after;
  } else {
    EXPECT_NE(after.find(line.shown), std::string::npos) << after;
  }
  if (!line.neverShown.empty()) {
    EXPECT_EQ(after.find(line.neverShown), std::string::npos) << after;
  }
  // Ended from the key wait that LOOK leaves, or the prompt: " QUIT" is QUIT.
  session.Send(" ");
  session.Send("QUIT\r");
  ASSERT_TRUE(session.WaitFor(GameConsole::endPrompt, mark));
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, StreamPty, ::testing::ValuesIn(typedLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Each wait the game has, and how to reach it from the first prompt.
struct Wait {
  const char* name;
  const char* keys;        // typed at the first prompt; nullptr for the title, before it
  std::string_view shown;  // printed once the game waits there
};
void PrintTo(const Wait& w, std::ostream* os) { *os << w.name; }
const Wait waits[] = {
    {"Title", nullptr, titleShown},
    {"Prompt", "", "> "},
    {"HelpKeyWait", "HELP\r", helpScreen[std::size(helpScreen) - 1]},
    {"LookKeyWait", "LOOK\r", lookAroundPrompt},
    {"MidLine", "NOR", "NOR"},
    {"EndPrompt", "QUIT\r", GameConsole::endPrompt},
};

// How a run is ended from outside.
struct WayOut {
  const char* name;
  const char* bytes;  // typed, or nothing
  int signal;         // sent, or 0
};
void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }
const WayOut waysOut[] = {
    {"CtrlC", "\x03", 0},
    {"Sigterm", nullptr, SIGTERM},
    {"Sighup", nullptr, SIGHUP},
    {"Sigint", nullptr, SIGINT},
};

class EndEveryWay : public ::testing::TestWithParam<std::tuple<bool, Wait, WayOut>> {};

TEST_P(EndEveryWay, ExitsZeroAndRestoresTheTerminal) {
  const auto& [fullScreen, wait, way] = GetParam();
  PtySession session(Program(fullScreen), utf8);
  ASSERT_TRUE(session.WaitFor(titleShown)) << session.Output();
  if (wait.keys) session.Send(" ");
  ASSERT_TRUE(session.WaitFor(wait.keys ? compassShown : titleShown)) << session.Output();
  session.Settle();
  const std::size_t from = session.Output().size();
  if (wait.keys && *wait.keys) {
    session.Send(wait.keys);
    ASSERT_TRUE(session.WaitFor(wait.shown, from)) << session.Output().substr(from);
  }
  session.Settle();
  ASSERT_NE(session.Settings(), session.SettingsBefore()) << "the game's own mode is in force";
  if (way.bytes) session.Send(way.bytes);
  if (way.signal) session.Signal(way.signal);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
  ExpectTheTerminalGivenBack(session.Output());
}

INSTANTIATE_TEST_SUITE_P(Terminal, EndEveryWay,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(waits),
                                            ::testing::ValuesIn(waysOut)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Screen" : "Stream") +
                                  std::get<1>(info.param).name + std::get<2>(info.param).name;
                         });

class EndPromptKey : public ::testing::TestWithParam<bool> {};

TEST_P(EndPromptKey, EndsTheRunAndRestoresTheTerminal) {
  const bool fullScreen = GetParam();
  PtySession session(Program(fullScreen), utf8);
  ASSERT_NO_FATAL_FAILURE(QuitAtTheFirstTurn(session));
  session.Settle();
  session.Send("x");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
  ExpectTheTerminalGivenBack(session.Output());
}

INSTANTIATE_TEST_SUITE_P(Terminal, EndPromptKey, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Screen" : "Stream"); });

TEST(ScreenPty, ASmallTerminalShowsTheNoticeUntilItGrows) {
  PtySession session({HOLLOWMERLE_TERM, "--screen"}, utf8, 24, 80);
  ASSERT_TRUE(session.WaitFor("The game needs a terminal of 80\u00d725; this one is 80\u00d724.")) << session.Output();
  session.Settle();
  const std::size_t from = session.Output().size();
  session.Resize(25, 80);
  EXPECT_TRUE(session.WaitFor(titleShown, from)) << session.Output().substr(from);
  // Shrunk during play, and grown again.
  session.Send(" ");
  ASSERT_TRUE(session.WaitFor(compassShown, from));
  session.Settle();
  const std::size_t shrunk = session.Output().size();
  session.Resize(25, 60);
  EXPECT_TRUE(session.WaitFor("this one is 60\u00d725.", shrunk)) << session.Output().substr(shrunk);
  const std::size_t grown = session.Output().size();
  session.Resize(30, 100);
  EXPECT_TRUE(session.WaitFor(compassShown, grown)) << session.Output().substr(grown);
  session.Settle();
  session.Send("\x03");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
}

TEST(ScreenPty, ATerminalWithoutCursorAddressingIsRefused) {
  for (const char* term : {"TERM=dumb", "TERM=no-such-terminal"}) {
    PtySession session({HOLLOWMERLE_TERM, "--screen"}, {"LC_ALL=C.UTF-8", term});
    EXPECT_EQ(session.WaitExit(), 1) << term;
    EXPECT_NE(session.Output().find("hollowmerle-term: cannot start the full screen: the terminal '"),
              std::string::npos)
        << session.Output();
    EXPECT_EQ(session.Settings(), session.SettingsBefore()) << term;
  }
}

TEST(ScreenPty, LeavingPrintsTheLastScreen) {
  PtySession session({HOLLOWMERLE_TERM, "--screen"}, utf8);
  ASSERT_NO_FATAL_FAILURE(QuitAtTheFirstTurn(session));
  session.Settle();
  const std::size_t from = session.Output().size();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  // After the terminal's own screen comes back (rmcup), the game's last screen is printed as text.
  const std::string tail = session.Output().substr(from);
  const auto rmcup = tail.find("\x1b[?1049l");
  ASSERT_NE(rmcup, std::string::npos) << tail;
  EXPECT_NE(tail.find(std::string(compassBlock[2]) + "\r\n", rmcup), std::string::npos) << tail;
  EXPECT_NE(tail.find(GameConsole::endPrompt, rmcup), std::string::npos);
}

// The terminal closed under the game, at the prompt: the player has gone, which is no failure.
class TerminalGone : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalGone, EndsTheRunWithStatusZero) {
  PtySession session(Program(GetParam()), utf8);
  ASSERT_NO_FATAL_FAILURE(ToTheFirstTurn(session));
  session.Settle();
  session.Hangup();
  EXPECT_EQ(session.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalGone, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Screen" : "Stream"); });

TEST(BackgroundPty, AReadErrorWithNoHangUpSaysSoAndEndsWithOne) {
  // The game in a background process group of its terminal, with SIGTTIN and SIGTTOU ignored:
  // a key makes the terminal readable, and each read of it fails with EIO while it is still there.
  const std::string background =
      "import os, signal, sys\n"
      "signal.signal(signal.SIGTTIN, signal.SIG_IGN)\n"
      "signal.signal(signal.SIGTTOU, signal.SIG_IGN)\n"
      "pid = os.fork()\n"
      "if pid == 0:\n"
      "    os.setpgid(0, 0)\n"
      "    os.execv(sys.argv[1], [sys.argv[1]])\n"
      "sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))\n";
  PtySession session({"/usr/bin/python3", "-c", background, HOLLOWMERLE_TERM}, utf8);
  ASSERT_TRUE(session.WaitFor(titleShown)) << session.Output();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 1) << session.Output();
  EXPECT_NE(session.Output().find("hollowmerle-term: cannot read the game's input: Input/output error"),
            std::string::npos)
      << session.Output();
}

// A paste whose keys come after QUIT: they were typed before the end-of-run prompt showed.
class PasteBehindQuit : public ::testing::TestWithParam<bool> {};

TEST_P(PasteBehindQuit, LeavesTheEndPromptWaitingForANewKey) {
  PtySession session(Program(GetParam()), utf8);
  ASSERT_NO_FATAL_FAILURE(ToTheFirstTurn(session));
  session.Settle();
  session.Send("quit\r" + std::string(40, 'x'));
  ASSERT_TRUE(session.WaitFor(GameConsole::endPrompt)) << session.Output();
  session.Settle();
  EXPECT_EQ(session.WaitExit(0ms), std::nullopt) << "a key typed before the prompt ended the run";
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, PasteBehindQuit, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Screen" : "Stream"); });

// A shell of the least kind: runs the program as a job in the foreground, and continues it in the
// foreground each time it stops, saying so; it marks its output when sent SIGUSR1.
const std::string jobShell =
    "import os, signal, sys\n"
    "signal.signal(signal.SIGUSR1, lambda *_: os.write(1, b'[mark]\\r\\n'))\n"
    "pid = os.fork()\n"
    "if pid == 0:\n"
    "    os.setpgid(0, 0)\n"
    "    signal.signal(signal.SIGTTOU, signal.SIG_IGN)\n"
    "    os.tcsetpgrp(0, os.getpgrp())\n"
    "    signal.signal(signal.SIGTTOU, signal.SIG_DFL)\n"
    "    os.execv(sys.argv[1], sys.argv[1:])\n"
    "signal.signal(signal.SIGTTOU, signal.SIG_IGN)\n"
    "while True:\n"
    "    status = os.waitpid(pid, os.WUNTRACED)[1]\n"
    "    if not os.WIFSTOPPED(status):\n"
    "        sys.exit(os.waitstatus_to_exitcode(status))\n"
    "    os.tcsetpgrp(0, os.getpgrp())\n"
    "    os.write(1, b'[stopped]\\r\\n')\n"
    "    os.tcsetpgrp(0, pid)\n"
    "    os.killpg(pid, signal.SIGCONT)\n";

// A stop in the middle of a line, how the program is continued, and whether the line is printed again.
struct Stop {
  const char* name;
  bool underAShell;   // run as a job of a shell that continues it; otherwise a session leader with no shell
  const char* bytes;  // typed to stop it, or nothing
  int signal;         // sent to stop it (SIGSTOP: then continued with SIGCONT), or 0
  bool printedAgain;  // the line under way is printed again on a line of its own
};
void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }
const Stop stops[] = {
    {"CtrlZUnderAShell", true, "\x1a", 0, true},
    // With no shell to continue it, the system does not stop the process: nothing changes.
    {"CtrlZWithoutAShell", false, "\x1a", 0, false},
    {"SigtstpWithoutAShell", false, nullptr, SIGTSTP, false},
    {"SigcontWithoutAShell", false, nullptr, SIGCONT, false},
    {"SigstopAndSigcontWithoutAShell", false, nullptr, SIGSTOP, false},
};

class StopInALine : public ::testing::TestWithParam<Stop> {};

TEST_P(StopInALine, PrintsTheLineAgainOnlyAfterAStopAShellSaw) {
  const Stop& stop = GetParam();
  PtySession session(stop.underAShell ? std::vector<std::string>{"/usr/bin/python3", "-c", jobShell, HOLLOWMERLE_TERM}
                                      : std::vector<std::string>{HOLLOWMERLE_TERM},
                     utf8);
  ASSERT_NO_FATAL_FAILURE(ToTheFirstTurn(session));
  session.Send("NOR");
  ASSERT_TRUE(session.WaitFor("> NOR"));
  session.Settle();
  const std::size_t from = session.Output().size();
  if (stop.bytes) session.Send(stop.bytes);
  if (stop.signal) session.Signal(stop.signal);
  if (stop.signal == SIGSTOP) {
    ASSERT_TRUE(PollUntil([&] { return StateOf(session.Pid()) == 'T'; }, 10s)) << "the program never stopped";
    session.Signal(SIGCONT);
  }
  if (stop.underAShell) {
    ASSERT_TRUE(session.WaitFor("[stopped]", from)) << session.Output().substr(from);
  }
  session.Settle();
  session.Send("TH\r");
  ASSERT_TRUE(session.WaitFor(Locations()[1].lines[0], from)) << session.Output().substr(from);  // north of the mouth
  const std::string printed = session.Output().substr(from);
  if (stop.underAShell) {
    // The shell had the terminal with the bracketed-paste mode off, and the game has it on again.
    const std::size_t stopped = printed.find("[stopped]");
    EXPECT_EQ(LastPasteSwitch(printed.substr(0, stopped)), pasteModeOff) << printed;
    EXPECT_EQ(LastPasteSwitch(printed.substr(stopped)), pasteModeOn) << printed;
  } else {
    EXPECT_EQ(LastPasteSwitch(printed), "") << printed;
  }
  const std::string after = WithoutPasteSwitches(printed);
  if (stop.printedAgain) {
    // The line under way is printed again on a line of its own, and what is typed next goes on from it.
    EXPECT_NE(after.find("\r\n> NOR"), std::string::npos) << after;
    EXPECT_NE(after.find("> NORTH\r\n"), std::string::npos) << after;
  } else {
    EXPECT_EQ(after.rfind("TH\r\n", 0), 0u) << "the line was ended or printed again: " << after;
  }
  session.Settle();
  session.Send("\x03");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Stream, StopInALine, ::testing::ValuesIn(stops),
                         [](const auto& info) { return std::string(info.param.name); });

// The job the shell runs: the terminal's foreground process group, the program's own.
pid_t Job(const PtySession& session) { return tcgetpgrp(session.Master()); }

// How many times the shell said the program stopped, in `text`.
std::size_t Stops(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("[stopped]"); at != std::string_view::npos; at = text.find("[stopped]", at + 1)) {
    ++count;
  }
  return count;
}

// The program run as a job of the shell above, at its first turn.
class StopUnderAShell : public ::testing::Test {
 protected:
  // Starts the program, with `options`, under the shell and takes it to its first turn.
  void StartJob(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", jobShell, HOLLOWMERLE_TERM};
    argv.insert(argv.end(), options.begin(), options.end());
    session.emplace(argv, utf8);
    ASSERT_NO_FATAL_FAILURE(ToTheFirstTurn(*session));
    session->Settle();
    job = Job(*session);
    ASSERT_GT(job, 0);
    ASSERT_NE(job, session->Pid());
    from = session->Output().size();
  }
  // Ends the run with Ctrl+C, which leaves the terminal's settings as they were.
  void EndWithCtrlC() {
    session->Settle();
    session->Send("\x03");
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_EQ(session->Settings(), session->SettingsBefore());
  }

  std::optional<PtySession> session;
  pid_t job = -1;
  std::size_t from = 0;  // the output's size at the first turn
};

TEST_F(StopUnderAShell, StopsQueuedWhileTheOutputIsFullStopTheProgramOnce) {
  ASSERT_NO_FATAL_FAILURE(StartJob());
  // Help screens typed ahead, far more than the terminal's output holds while the test reads nothing.
  std::string keys;
  while (keys.size() < 3000) keys += "HELP\r ";
  ASSERT_EQ(write(session->Master(), keys.data(), keys.size()), ssize_t(keys.size()));
  ASSERT_TRUE(WaitUntilWritesStop(job)) << "the output never filled";
  // Five stops, each taken from the signal pipe by the write that waits.
  for (int i = 0; i < 5; ++i) {
    kill(job, SIGTSTP);
    ASSERT_TRUE(WaitUntilAsleep(job)) << "stop " << i;
  }
  // The output flows again: the program stops, the shell continues it, and it plays on.
  session->Send("N\r");
  ASSERT_TRUE(session->WaitFor(Locations()[1].lines[0], from, 20s));
  EXPECT_EQ(Stops(session->Output().substr(from)), 1u);
  EndWithCtrlC();
}

TEST_F(StopUnderAShell, StopAndContinuePairsLeaveNoStopBehind) {
  ASSERT_NO_FATAL_FAILURE(StartJob());
  for (int i = 0; i < 300; ++i) {
    kill(job, SIGTSTP);
    kill(job, SIGCONT);
  }
  session->Signal(SIGUSR1);
  ASSERT_TRUE(session->WaitFor("[mark]", from));
  session->Send("N\r");
  ASSERT_TRUE(session->WaitFor(Locations()[1].lines[0], from));
  ASSERT_TRUE(WaitUntilAsleep(job)) << "the program is stopped, or never rests";
  session->Drain();
  // Every pair was sent before the mark: once they are taken, the last word is a continuation,
  // and the program runs on. At most a stop under way as the mark came is seen after it.
  const std::string printed = session->Output().substr(from);
  EXPECT_LE(Stops(printed.substr(printed.find("[mark]"))), 1u) << printed;
  EndWithCtrlC();
}

TEST_F(StopUnderAShell, TheScreenGivesTheTerminalBackAndTakesItAgain) {
  ASSERT_NO_FATAL_FAILURE(StartJob({"--screen"}));
  session->Send("\x1a");
  ASSERT_TRUE(session->WaitFor("[stopped]", from)) << session->Output().substr(from);
  const std::size_t stopped = session->Output().find("[stopped]", from);
  // The screen is drawn again once the game has the terminal again.
  ASSERT_TRUE(session->WaitFor("W + E", stopped)) << session->Output().substr(stopped);
  session->Settle();
  const std::string printed = session->Output().substr(from);
  EXPECT_EQ(LastPasteSwitch(printed.substr(0, stopped - from)), pasteModeOff) << printed;
  EXPECT_EQ(LastPasteSwitch(printed.substr(stopped - from)), pasteModeOn) << printed;
  EndWithCtrlC();
}

// A paste at the first prompt, as the terminal sends it in one or more reads: HELP, and a line at
// the help screen's key wait. The wait takes the line whole, as it takes a piped line, so its
// second letter is no command of its own.
struct PasteSplit {
  const char* name;
  std::vector<std::string> reads;
};
void PrintTo(const PasteSplit& p, std::ostream* os) { *os << p.name; }
const PasteSplit pasteSplits[] = {
    {"Whole", {"\x1b[200~HELP\rXQ\r\x1b[201~"}},
    {"SplitInTheLine", {"\x1b[200~HELP\rX", "Q\r\x1b[201~"}},
    {"SplitInItsEnd", {"\x1b[200~HELP\rXQ\r\x1b[2", "01~"}},
    {"EndAlone", {"\x1b[200~HELP\rXQ\r", "\x1b[201~"}},
};

class PasteOnATerminal : public ::testing::TestWithParam<std::tuple<bool, PasteSplit>> {};

TEST_P(PasteOnATerminal, AKeyWaitTakesAPastedLineWhole) {
  const auto& [fullScreen, paste] = GetParam();
  PtySession session(Program(fullScreen), utf8);
  ASSERT_NO_FATAL_FAILURE(ToTheFirstTurn(session));
  session.Settle();
  const std::size_t from = session.Output().size();
  for (const std::string& read : paste.reads) {
    session.Send(read);
    session.Settle();
  }
  EXPECT_EQ(session.Output().find(GameConsole::endPrompt, from), std::string::npos)
      << "the key wait took one key of the line, and the rest was a command";
  session.Send("Q\r");
  ASSERT_TRUE(session.WaitFor(GameConsole::endPrompt, from)) << session.Output().substr(from);
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Terminal, PasteOnATerminal,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(pasteSplits)), [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Screen" : "Stream") +
                                  std::get<1>(info.param).name;
                         });

TEST(PasteOnATerminal, APasteThatNeverEndsKeepsNoMemory) {
  // Under AddressSanitizer, what is freed is held back for a while: none of it, for this count.
  std::vector<std::string> environment = utf8;
  environment.push_back("ASAN_OPTIONS=quarantine_size_mb=0");
  PtySession session({HOLLOWMERLE_TERM}, environment);
  ASSERT_NO_FATAL_FAILURE(ToTheFirstTurn(session));
  session.Send("HELP\r");
  ASSERT_TRUE(session.WaitFor("Press any key..."));
  session.Settle();
  const long before = ProcFigure(session.Pid(), "status", "VmRSS");
  // At the key wait: the paste's first letter answers it, and the rest of its line goes with it.
  session.Send("\x1b[200~");
  long largest = before;
  const std::string block(64 << 10, 'x');
  for (int i = 0; i < 64; ++i) {
    session.Send(block);
    largest = std::max(largest, ProcFigure(session.Pid(), "status", "VmRSS"));
  }
  session.Settle();
  largest = std::max(largest, ProcFigure(session.Pid(), "status", "VmRSS"));
  EXPECT_LT(largest - before, 2048) << "KiB more resident after 4 MiB of paste";
  // Its end closes the line, and what is typed next is a line of its own.
  const std::size_t from = session.Output().size();
  session.Send("\x1b[201~Q\r");
  EXPECT_TRUE(session.WaitFor(GameConsole::endPrompt, from)) << session.Output().substr(from);
}

TEST(ScreenPty, KeysTypedWhileTheTerminalIsTooSmallAreDroppedWithOneBell) {
  PtySession session({HOLLOWMERLE_TERM, "--screen"}, utf8, 10, 40);
  ASSERT_TRUE(session.WaitFor("one is 40\u00d710.")) << session.Output();
  session.Settle();
  const std::size_t from = session.Output().size();
  session.Send(" look\r");
  session.Settle();
  session.Send("HELP\r");
  session.Settle();
  const std::string typed = session.Output().substr(from);
  EXPECT_EQ(std::count(typed.begin(), typed.end(), '\a'), 1) << typed;
  // Large enough: the screen shows as it stood, the title, and the keys typed since reach the game.
  const std::size_t grown = session.Output().size();
  session.Resize(25, 80);
  ASSERT_TRUE(session.WaitFor(titleShown, grown)) << session.Output().substr(grown);
  session.Settle();
  EXPECT_EQ(session.Output().find(compassShown, grown), std::string::npos) << "the title was passed unseen";
  session.Send(" ");
  EXPECT_TRUE(session.WaitFor(compassShown, grown));
  session.Settle();
  session.Send("\x03");
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(ScreenPty, CtrlCEndsTheRunWhileTheTerminalIsTooSmall) {
  PtySession session({HOLLOWMERLE_TERM, "--screen"}, utf8, 10, 40);
  ASSERT_TRUE(session.WaitFor("one is 40\u00d710.")) << session.Output();
  session.Send("x");
  session.Settle();  // Ctrl+C comes while the program waits, as a player's would
  session.Send("\x03");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Settings(), session.SettingsBefore());
}

}  // namespace
}  // namespace hollowmerle::test
