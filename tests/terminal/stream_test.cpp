// The stream mode with piped input: a whole walkthrough against its golden transcript, the
// screens it waits at against the headless front end's, and the end of input at every wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cave/cave.h"
#include "cave/locations.h"
#include "game/game.h"
#include "game/texts.h"
#include "generated/version.h"
#include "headless/headless.h"
#include "stream/glyph_text.h"
#include "stream/stream_transcript.h"
#include "terminal/terminal.h"
#include "tests/terminal/files.h"
#include "tests/terminal/pty_session.h"

namespace hollowmerle {
namespace {

using test::ReadFile;

// The lines of a text, without their line endings.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What hollowmerle-term printed for some piped input, and how it ended.
struct PipedRun {
  std::string output;
  int status = -1;
};

// Runs hollowmerle-term in a UTF-8 locale with `input` as its whole standard input.
PipedRun RunPiped(const std::string& input, const char* locale = "C.UTF-8") {
  const test::CommandResult result = test::RunCommand(
      {.argv = {HOLLOWMERLE_TERM}, .environment = test::EnvironmentWith({std::string("LC_ALL=") + locale})}, input);
  return {result.output, result.status.Code()};
}

const std::string walkthroughKeys = ReadFile(TERMINAL_TEST_DIR "/walkthrough.keys");

TEST(StreamWalkthrough, MatchesTheGoldenTranscript) {
  const PipedRun run = RunPiped(walkthroughKeys);
  EXPECT_EQ(run.status, 0);
  const std::string golden = TERMINAL_TEST_DIR "/walkthrough.transcript";
  if (std::getenv("HOLLOWMERLE_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << run.output;
    GTEST_SKIP() << "wrote " << golden;
  }
  const auto got = Lines(run.output), want = Lines(ReadFile(golden));
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    ASSERT_EQ(i < got.size() ? got[i] : "(end)", i < want.size() ? want[i] : "(end)") << "line " << i + 1;
  }
  EXPECT_EQ(run.output, ReadFile(golden));
}

// The stream's output for a console's events, as the terminal front end prints it.
class StreamRecorder final : public ConsoleObserver {
 public:
  void OnConsoleEvent(const ConsoleEvent& event) override {
    transcript.Apply(event);
    output += transcript.TakeOutput();
  }
  // Everything printed, the open line ended as every end of the stream ends it; after the run.
  std::string Finished() {
    transcript.EndLine();
    return output + transcript.TakeOutput();
  }

 private:
  GlyphText glyphs{true};
  StreamTranscript transcript{glyphs};
  std::string output;
};

// Keys for a text, Enter for each line ending.
std::vector<Key> ToKeys(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text)
    keys.push_back(c == '\n' ? KeyOf(NamedKey::Enter) : Key::Char(static_cast<std::uint8_t>(c)));
  return keys;
}

// The walkthrough with a whole line, "GO ON", at each of its key waits, where it has an empty one.
std::string WalkthroughAnsweringKeyWaitsWithALine() {
  std::string keys;
  for (const std::string& line : Lines(walkthroughKeys)) keys += (line.empty() ? "GO ON" : line) + "\n";
  return keys;
}

TEST(StreamWalkthrough, ALineAtAKeyWaitIsTheKey) {
  EXPECT_EQ(RunPiped(WalkthroughAnsweringKeyWaitsWithALine()).output,
            ReadFile(TERMINAL_TEST_DIR "/walkthrough.transcript"));
}

TEST(StreamWalkthrough, PastedWholeItPlaysAsPiped) {
  // The walkthrough handed over as one piece before the game begins, as a paste on the page: each
  // line meets the wait it comes to, a line at a key wait is its key, and the transcript is the
  // pipe's. The end prompt drops what was pasted ahead of it and waits for a key pressed after it.
  std::vector<Key> pasted;
  for (const char c : WalkthroughAnsweringKeyWaitsWithALine()) {
    pasted.push_back(c == '\n' ? KeyOf(NamedKey::Enter) : Key::Char(static_cast<std::uint8_t>(c)));
  }
  Console console;
  StreamRecorder recorder;
  console.SetObserver(&recorder);
  console.PressText(pasted);
  {
    GameThread thread(console, RunGame);
    ASSERT_TRUE(console.WaitUntilWaiting(HeadlessConsole::settleTimeout));
    ASSERT_EQ(console.ScreenCopy().RowText(24), Console::endPrompt);
    ASSERT_FALSE(console.Finished()) << "a pasted line answered the end prompt";
    console.PressKey(KeyOf(NamedKey::Enter));
    ASSERT_TRUE(test::PollUntil([&] { return console.Finished(); }, std::chrono::seconds(10)));
  }
  console.SetObserver(nullptr);
  EXPECT_EQ(recorder.Finished(), ReadFile(TERMINAL_TEST_DIR "/walkthrough.transcript"));
}

// Checks at each wait and each key of a typed line that every row of the screen that shows text is
// found in the output where the stream says it stands, and that no other blank row is said to stand anywhere.
class SourceChecker final : public ConsoleObserver {
 public:
  void OnConsoleEvent(const ConsoleEvent& event) override {
    transcript.Apply(event);
    for (const char c : transcript.TakeOutput()) {
      if (c == '\n') {
        lines.emplace_back();
      } else if (c == '\b') {
        erasing = !erasing;  // "\b \b": the first takes a character back, the second ends the erase
        if (erasing) {
          while (!lines.back().empty() && (static_cast<unsigned char>(lines.back().back()) & 0xC0) == 0x80)
            lines.back().pop_back();
          if (!lines.back().empty()) lines.back().pop_back();
        }
      } else if (!erasing) {
        lines.back() += c;
      }
    }
    // At a wait, and while a line is typed: in between, the game is changing the screen.
    using Kind = ConsoleEvent::Kind;
    if (event.kind == Kind::KeyAwaited || event.kind == Kind::LineStarted || event.kind == Kind::Echoed ||
        event.kind == Kind::Erased)
      Check();
  }
  int waits = 0;        // the checks made
  int wrappedRows = 0;  // rows seen going on a line begun on the row above

 private:
  // The characters from the `column`th of an output line on, as far as one row holds.
  static std::u32string RowOf(const std::string& line, int column) {
    std::u32string characters;
    for (std::size_t i = 0; i < line.size();) {
      const auto lead = static_cast<unsigned char>(line[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (std::size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
      characters += c;
      i += length;
    }
    if (static_cast<std::size_t>(column) >= characters.size()) return {};
    std::u32string row = characters.substr(static_cast<std::size_t>(column), screenColumns);
    while (!row.empty() && row.back() == U' ') row.pop_back();
    return row;
  }
  void Check() {
    ++waits;
    const Screen& screen = transcript.Mirror();

    for (int row = 0; row < screenRows; ++row) {
      const StreamTranscript::RowSource source = transcript.Sources()[row];
      std::u32string shown;
      for (int c = 0; c < screenColumns; ++c) shown += glyphs.CodePoint(screen.At(row, c).character);
      while (!shown.empty() && shown.back() == U' ') shown.pop_back();
      if (shown.empty()) {
        // The cursor's row may go on the line being typed before anything is typed on it.
        if (row != screen.CursorRow()) {
          EXPECT_EQ(source.line, -1) << "wait " << waits << ": blank row " << row;
        }
        continue;
      }
      ASSERT_GE(source.line, 0) << "wait " << waits << ": row " << row << " is nowhere";
      ASSERT_LT(source.line, static_cast<std::int64_t>(lines.size())) << "wait " << waits << ": row " << row;
      EXPECT_TRUE(RowOf(lines[static_cast<std::size_t>(source.line)], source.column) == shown)
          << "wait " << waits << ": row " << row << " is not line " << source.line << " from " << source.column;
      if (source.column > 0) ++wrappedRows;
    }
  }

  GlyphText glyphs{true};
  StreamTranscript transcript{glyphs};
  std::vector<std::string> lines{1};
  bool erasing = false;
};

TEST(StreamWalkthrough, EveryRowShownStandsWhereItsSourceSays) {
  Console console;
  SourceChecker checker;
  console.SetObserver(&checker);
  console.PressText(ToKeys(WalkthroughAnsweringKeyWaitsWithALine()));
  {
    GameThread thread(console, RunGame);
    ASSERT_TRUE(console.WaitUntilWaiting(HeadlessConsole::settleTimeout));
    console.PressKey(KeyOf(NamedKey::Enter));
    ASSERT_TRUE(test::PollUntil([&] { return console.Finished(); }, std::chrono::seconds(10)));
  }
  console.SetObserver(nullptr);
  EXPECT_GT(checker.waits, 40);
}

TEST(StreamSources, ATypedLineLongerThanARowGoesOnOnTheNextRowAndComesBack) {
  using Kind = ConsoleEvent::Kind;
  SourceChecker checker;
  for (int row = 0; row < 23; ++row) checker.OnConsoleEvent({Kind::Printed, "A row of the turn", true});
  checker.OnConsoleEvent({Kind::Printed, "> "});
  checker.OnConsoleEvent({Kind::LineStarted});
  // 100 characters from column 2: the line wraps, and the screen scrolls under it.
  for (int i = 0; i < 100; ++i) checker.OnConsoleEvent({Kind::Echoed, "x"});
  EXPECT_GT(checker.wrappedRows, 0);
  for (int i = 0; i < 30; ++i) checker.OnConsoleEvent({Kind::Erased});
  checker.OnConsoleEvent({Kind::LineEnded, "\n"});
  checker.OnConsoleEvent({Kind::Printed, "An answer", true});
  checker.OnConsoleEvent({Kind::KeyAwaited});
}

TEST(StreamWalkthrough, PastedOnATerminalItPlaysAsPiped) {
  // The walkthrough pasted whole at the title, with the line endings a terminal sends (CR), in its
  // bracketed-paste marks: what the terminal shows is the pipe's transcript.
  test::PtySession session({HOLLOWMERLE_TERM}, {"LC_ALL=C.UTF-8", "TERM=xterm-256color"});
  ASSERT_TRUE(session.WaitFor(titleScreen[std::size(titleScreen) - 1])) << session.Output();
  std::string paste = WalkthroughAnsweringKeyWaitsWithALine();
  std::replace(paste.begin(), paste.end(), '\n', '\r');
  session.Send("\x1b[200~" + paste + "\x1b[201~");
  ASSERT_TRUE(session.WaitFor(GameConsole::endPrompt)) << session.Output();
  session.Settle();
  session.Send(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  std::string shown = test::WithoutPasteSwitches(session.Output());
  for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
  EXPECT_EQ(shown, ReadFile(TERMINAL_TEST_DIR "/walkthrough.transcript"));
}

TEST(StreamWalkthrough, PrintsNoControlByteButTheLineEnding) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    const PipedRun run = RunPiped(walkthroughKeys, locale);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << locale;
    for (char c : run.output) {
      ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << locale << ": byte " << int(c);
    }
    EXPECT_NE(run.output.find(std::string(endingLines[std::size(endingLines) - 1]) + "\n"), std::string::npos);
  }
}

TEST(StreamWalkthrough, EchoedControlCodesShowTheirGlyphs) {
  // A line with Ctrl+A and Escape in it: the echo shows the font's glyphs, UTF-8 or '?'.
  std::string input = "\n\x01\x1bX\n";
  EXPECT_NE(RunPiped(input).output.find("> \u263a\u2190X\n"), std::string::npos);
  EXPECT_NE(RunPiped(input, "C").output.find("> ??X\n"), std::string::npos);
}

TEST(StreamWalkthrough, AnOverlongEnterInAPipedLineEndsNothing) {
  // N, an overlong form of Enter, E: one line "NE", which matches nothing, and no move North.
  const PipedRun run = RunPiped(
      "\nN\xE0\x80\x8D"
      "E\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("> NE\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("> N\n"), std::string::npos) << run.output;
}

TEST(StreamWalkthrough, ALongPipedLineLosesNoKeysToTheQueue) {
  // 300 keys and Enter, far more than the 15 the console queues: the line editor keeps 255 of them.
  const PipedRun run = RunPiped("\n" + std::string(300, 'x') + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("> " + std::string(255, 'x') + "\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(std::string(256, 'x')), std::string::npos);
}

// Records the screen at every wait of a run, from the events the terminal front end was told.
class WaitRecorder final : public ConsoleObserver {
 public:
  void OnConsoleEvent(const ConsoleEvent& event) override {
    transcript.Apply(event);
    if (event.kind == ConsoleEvent::Kind::LineStarted) {
      reading = true;
      screens.push_back(transcript.Mirror().Text());
    } else if (event.kind == ConsoleEvent::Kind::LineEnded) {
      reading = false;
    } else if (event.kind == ConsoleEvent::Kind::KeyAwaited && !reading) {
      screens.push_back(transcript.Mirror().Text());
    }
  }
  std::vector<std::string> screens;

 private:
  GlyphText glyphs{false};
  StreamTranscript transcript{glyphs};
  bool reading = false;
};

TEST(StreamWalkthrough, WaitsAtTheHeadlessScreens) {
  // The terminal front end, in this process, with the walkthrough piped in.
  WaitRecorder recorder;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], walkthroughKeys.data(), walkthroughKeys.size()), ssize_t(walkthroughKeys.size()));
  close(in[1]);
  const int null = open("/dev/null", O_WRONLY);
  EXPECT_EQ(RunInTerminal(RunGame, {.input = in[0], .output = null, .tap = &recorder}), 0);
  close(in[0]);
  close(null);

  // The same keys through the headless front end: the screen before each line goes in.
  std::vector<std::string> headless;
  {
    HeadlessConsole run(RunGame);
    for (const std::string& line : Lines(walkthroughKeys)) {
      ASSERT_TRUE(run.Settle());
      headless.push_back(run.Driven().ScreenCopy().Text());
      if (run.Driven().ReadingLine()) {
        run.Enter(line);
      } else {
        run.Press(Key::Char(13));
      }
    }
    ASSERT_TRUE(run.Settle());
    EXPECT_TRUE(run.Finished());
  }
  ASSERT_EQ(recorder.screens.size(), headless.size());
  for (std::size_t i = 0; i < headless.size(); ++i) EXPECT_EQ(recorder.screens[i], headless[i]) << "wait " << i + 1;
}

// Input that ends at each kind of wait, and what was printed last: the open line is ended too.
struct EndOfInput {
  const char* name;
  const char* input;
  std::string last;  // the end of the output
};
void PrintTo(const EndOfInput& e, std::ostream* os) { *os << e.name; }
std::string Line(std::string_view text) { return std::string(text) + "\n"; }
const EndOfInput endsOfInput[] = {
    {"AtTheTitle", "", Line(titleScreen[std::size(titleScreen) - 1])},
    {"AtThePrompt", "\n", Line(DescriptionLines(Locations()[0]).back()) + "> \n"},
    {"InTheMiddleOfALine", "\nLOO", "> LOO\n\n> \n"},
    {"AtTheHelpScreen", "\nHELP\n", Line(helpScreen[std::size(helpScreen) - 1])},
    {"AtLookAround", "\nLOOK\n", Line(lookAroundPrompt)},
    {"AtTheEndPrompt", "\nQUIT\n", Line(Console::endPrompt)},
};

class EndsOfInput : public ::testing::TestWithParam<EndOfInput> {};

TEST_P(EndsOfInput, EndTheRunWithStatusZero) {
  const PipedRun run = RunPiped(GetParam().input);
  EXPECT_EQ(run.status, 0);
  const std::string last = GetParam().last;
  ASSERT_GE(run.output.size(), last.size()) << run.output;
  EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last) << run.output;
}

INSTANTIATE_TEST_SUITE_P(StreamWalkthrough, EndsOfInput, ::testing::ValuesIn(endsOfInput),
                         [](const auto& info) { return std::string(info.param.name); });

// The output and exit status of a shell command line.
PipedRun Shell(const std::string& command) {
  const test::CommandResult result = test::RunCommand({.argv = {"/bin/sh", "-c", command}});
  return {result.output, result.status.Code()};
}

TEST(Options, HelpVersionAndUnknownOptions) {
  const std::string program = HOLLOWMERLE_TERM;
  const PipedRun help = Shell(program + " --help 2>/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: hollowmerle-term [--screen]\n", 0), 0u) << help.output;
  const PipedRun version = Shell(program + " --version 2>/dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "hollowmerle-term " HOLLOWMERLE_VERSION "\n");
  const PipedRun unknown = Shell(program + " --bogus </dev/null 2>&1 >/dev/null");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.output.rfind("hollowmerle-term: unknown option '--bogus'\nUsage: hollowmerle-term", 0), 0u)
      << unknown.output;
  EXPECT_EQ(Shell(program + " --screen </dev/null 2>/dev/null").status, 1);  // no terminal for the screen
}

TEST(TerminalMode, AGameThatThrowsLeavesTheTerminalAsItWas) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(master, &before), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The exception leaves the game's thread, so the process ends in std::terminate, unwinding nothing.
    RunInTerminal(
        [](Console& console) {
          console.PrintText("about to fail", true);
          throw std::runtime_error("a fault in the game");
        },
        {.input = slave, .output = slave});
    _exit(0);
  }
  close(slave);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]);
  // The bracketed-paste mode, on while the game ran, is off again.
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(n));
  EXPECT_NE(output.find(test::pasteModeOn), std::string::npos) << output;
  EXPECT_EQ(test::LastPasteSwitch(output), test::pasteModeOff) << output;
  close(master);
}

// A transcript of a few events, printed whole.
std::string Print(const std::vector<ConsoleEvent>& events) {
  const GlyphText glyphs(true);
  StreamTranscript transcript(glyphs);
  for (const auto& e : events) transcript.Apply(e);
  return transcript.TakeOutput();
}

using K = ConsoleEvent::Kind;

// Types a key on the terminal the moment the end-of-run prompt is shown, before the front end
// has printed it: a key the player pressed before they could see the prompt.
class KeyAsThePromptShows final : public ConsoleObserver {
 public:
  explicit KeyAsThePromptShows(int terminal) : terminal(terminal) {}
  void OnConsoleEvent(const ConsoleEvent& event) override {
    if (event.kind == ConsoleEvent::Kind::EndPrompt && write(terminal, "x", 1) != 1) _exit(3);
  }

 private:
  int terminal;
};

TEST(EndPromptOnATerminal, AKeyThatComesAsThePromptShowsDoesNotEndTheRun) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    KeyAsThePromptShows tap(master);
    const auto game = [](Console& console) {
      console.PrintText("> ", false);
      console.ReadLine();
      console.EndProgram();
    };
    _exit(RunInTerminal(game, {.input = slave, .output = slave, .tap = &tap}));
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string output;
  const auto printed = [&](std::string_view text) {
    return test::PollUntil(
        [&] {
          char buffer[4096];
          for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(n));
          return output.find(text) != std::string::npos;
        },
        std::chrono::seconds(10));
  };
  ASSERT_TRUE(printed("> ")) << output;
  ASSERT_EQ(write(master, "q\r", 2), 2);
  ASSERT_TRUE(printed(Console::endPrompt)) << output;
  // The key has been taken from the terminal, and the program sleeps: it has done all it will with it.
  EXPECT_TRUE(test::PollUntil(
      [&] {
        int waiting = 0;
        ioctl(slave, FIONREAD, &waiting);
        return waiting == 0 && test::WaitUntilAsleep(pid);
      },
      std::chrono::seconds(10)));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the key that came as the prompt showed ended the run";
  ASSERT_EQ(write(master, " ", 1), 1);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(master), close(slave);
}

TEST(StreamTranscript, AClearAddsOneBlankLineAndUnchangedRowsAreNotPrintedAgain) {
  EXPECT_EQ(Print({{K::Printed, "same", true},
                   {K::Printed, "one", true},
                   {K::KeyAwaited},
                   {K::Cleared},
                   {K::Cleared},
                   {K::Printed, "same", true},
                   {K::Printed, "two", true},
                   {K::KeyAwaited}}),
            "same\none\n\ntwo\n");
}

TEST(StreamTranscript, ALineWaitLeavesThePromptOpenForTheEcho) {
  EXPECT_EQ(Print({{K::Printed, "> ", false},
                   {K::LineStarted},
                   {K::KeyAwaited},
                   {K::Echoed, "ab"},
                   {K::Erased},
                   {K::KeyAwaited},
                   {K::LineEnded, "a"},
                   {K::Cleared},
                   {K::Printed, "> ", false},
                   {K::LineStarted}}),
            "> ab\b \b\n\n> ");
}

TEST(StreamTranscript, RowsThatScrollAreNotPrintedAgain) {
  std::vector<ConsoleEvent> events;
  std::vector<std::string> rows;
  for (int i = 0; i < 30; ++i) rows.push_back("row " + std::to_string(i));
  for (const auto& r : rows) events.push_back({K::Printed, r, true});
  events.push_back({K::KeyAwaited});
  std::string expected;
  for (int i = 7; i < 30; ++i) expected += rows[i] + "\n";  // 23 rows stand above the cursor's
  EXPECT_EQ(Print(events), expected);
  events.push_back({K::Printed, "more", true});
  events.push_back({K::KeyAwaited});
  EXPECT_EQ(Print(events), expected + "more\n");
}

}  // namespace
}  // namespace hollowmerle
