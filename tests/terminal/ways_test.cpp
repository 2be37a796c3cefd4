// hollowmerle-term's ways in and out through pipes and files, as a script meets them: closed
// standard descriptors, outputs that fail or are gone, inputs that cannot be read, descriptors
// that cannot be made, endless input, and an output that is full for a while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/termination.h"
#include "game/texts.h"
#include "terminal/tty.h"
#include "tests/terminal/files.h"
#include "tests/terminal/pty_session.h"

namespace hollowmerle::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string walkthroughKeys = ReadFile(TERMINAL_TEST_DIR "/walkthrough.keys");
const std::string walkthroughTranscript = ReadFile(TERMINAL_TEST_DIR "/walkthrough.transcript");

// What a program printed and how it ended; no status when it had to be killed at the deadline.
struct Outcome {
  std::string out, err;
  std::optional<int> status;
};

// Runs argv in a UTF-8 locale with `environment` added, `input` as its standard input and its
// output and errors read back; `inChild` runs in the child before the exec, to put other
// descriptors or limits in place.
Outcome RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& input, const std::function<void()>& inChild = {}) {
  std::vector<std::string> entries = {"LC_ALL=C.UTF-8"};
  entries.insert(entries.end(), environment.begin(), environment.end());
  // Only a hang takes this long.
  const CommandResult result =
      RunCommand({.argv = argv, .environment = EnvironmentWith(entries), .inChild = inChild}, input, 20s);
  Outcome outcome{result.output, result.errors, std::nullopt};
  if (!result.hung && result.status.Exited()) outcome.status = result.status.Code();
  return outcome;
}

// Puts a file on a descriptor of the child.
void OpenOn(int fd, const char* path, int flags) {
  const int opened = open(path, flags);
  dup2(opened, fd);
  close(opened);
}

// Puts on standard output a pipe whose reader has gone.
void ReaderGone() {
  int p[2];
  if (pipe(p) != 0) _exit(126);
  close(p[0]);
  dup2(p[1], 1);
  close(p[1]);
}

const std::string term = HOLLOWMERLE_TERM, window = HOLLOWMERLE_WINDOW;

// A way in or out, and what the program must do with it.
struct Way {
  const char* name;
  std::vector<std::string> argv;
  const std::string* input;
  std::function<void()> inChild;
  int status;
  std::string err;                            // all of standard error
  std::string outEnds;                        // what standard output ends with, when it is read
  std::vector<std::string> environment = {};  // NAME=value entries for the program
};
void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

class WaysInAndOut : public ::testing::TestWithParam<Way> {};

TEST_P(WaysInAndOut, EndWithTheirStatusAndSaySo) {
  const Way& way = GetParam();
  const Outcome outcome = RunProgram(way.argv, way.environment, *way.input, way.inChild);
  ASSERT_TRUE(outcome.status.has_value()) << "it hangs; output: " << outcome.out << outcome.err;
  EXPECT_EQ(*outcome.status, way.status) << outcome.err;
  EXPECT_EQ(outcome.err, way.err);
  ASSERT_GE(outcome.out.size(), way.outEnds.size()) << outcome.out;
  EXPECT_EQ(outcome.out.substr(outcome.out.size() - way.outEnds.size()), way.outEnds);
}

const std::string none, emptyLine = "\n";
const std::string full = "No space left on device";

// Closed standard descriptors: the input reads as its end, an output as one that is gone.
const Way closedDescriptors[] = {
    {"InputClosed",
     {term},
     &none,
     [] { close(0); },
     0,
     "",
     std::string(titleScreen[std::size(titleScreen) - 1]) + "\n"},
    {"OutputClosed", {term}, &walkthroughKeys, [] { close(1); }, 0, "", ""},
    {"InputAndOutputClosed", {term}, &none, [] { close(0), close(1); }, 0, "", ""},
    {"ErrorClosed", {term}, &emptyLine, [] { close(2); }, 0, "", "> \n"},
};
INSTANTIATE_TEST_SUITE_P(ClosedDescriptors, WaysInAndOut, ::testing::ValuesIn(closedDescriptors),
                         [](const auto& info) { return std::string(info.param.name); });

// Outputs that fail, for the game, its help and its version and the window's: a message and 1;
// outputs that are gone: 0 and nothing said.
const Way outputs[] = {
    {"GameToAFullDisk",
     {term},
     &walkthroughKeys,
     [] { OpenOn(1, "/dev/full", O_WRONLY); },
     1,
     "hollowmerle-term: cannot write the game's output: " + full + "\n",
     ""},
    {"HelpToAFullDisk",
     {term, "--help"},
     &none,
     [] { OpenOn(1, "/dev/full", O_WRONLY); },
     1,
     "hollowmerle-term: cannot write to standard output: " + full + "\n",
     ""},
    {"VersionToAFullDisk",
     {term, "--version"},
     &none,
     [] { OpenOn(1, "/dev/full", O_WRONLY); },
     1,
     "hollowmerle-term: cannot write to standard output: " + full + "\n",
     ""},
    {"WindowHelpToAFullDisk",
     {window, "--help"},
     &none,
     [] { OpenOn(1, "/dev/full", O_WRONLY); },
     1,
     "hollowmerle: cannot write to standard output: " + full + "\n",
     ""},
    {"WindowVersionToAFullDisk",
     {window, "--version"},
     &none,
     [] { OpenOn(1, "/dev/full", O_WRONLY); },
     1,
     "hollowmerle: cannot write to standard output: " + full + "\n",
     ""},
    {"GameToAReaderGone", {term}, &walkthroughKeys, ReaderGone, 0, "", ""},
    {"HelpToAReaderGone", {term, "--help"}, &none, ReaderGone, 0, "", ""},
    {"GameToAFile", {term}, &walkthroughKeys, [] { OpenOn(1, "/dev/null", O_WRONLY); }, 0, "", ""},
};
INSTANTIATE_TEST_SUITE_P(Outputs, WaysInAndOut, ::testing::ValuesIn(outputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Inputs that cannot be read, and descriptors that cannot be made: a message of their own and 1.
const Way failures[] = {
    {"ADirectoryAsInput",
     {term},
     &none,
     [] { OpenOn(0, "/", O_RDONLY | O_DIRECTORY); },
     1,
     "hollowmerle-term: cannot read the game's input: Is a directory\n",
     ""},
    {"NoRoomForTheSignalsPipe",
     {term},
     &emptyLine,
     [] {
       const rlimit four{4, 4};  // 0, 1, 2 and one for the loader
       setrlimit(RLIMIT_NOFILE, &four);
     },
     1,
     "hollowmerle-term: cannot start: cannot make a pipe for the signals: Too many open files\n",
     "",
     {"ASAN_OPTIONS=detect_leaks=0"}},  // a leak check at the exit would need a descriptor too
    {"NoRoomForTheEventDescriptor",
     {term},
     &emptyLine,
     [] {
       const rlimit five{5, 5};  // and the signals' pipe
       setrlimit(RLIMIT_NOFILE, &five);
     },
     1,
     "hollowmerle-term: cannot start: cannot make an event descriptor: Too many open files\n",
     "",
     {"ASAN_OPTIONS=detect_leaks=0"}},  // a leak check at the exit would need a descriptor too
};
INSTANTIATE_TEST_SUITE_P(Failures, WaysInAndOut, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts hollowmerle-term with its standard input on `inputFd` and its output read by the caller,
// who reaps it (Stop, or waitpid).
pid_t Start(int inputFd, int outputFd) {
  ChildProcess program({.argv = {HOLLOWMERLE_TERM},
                        .environment = EnvironmentWith({"LC_ALL=C.UTF-8"}),
                        .input = inputFd,
                        .output = outputFd,
                        .quiet = true});
  return program.Release();
}

// Ends a program the test started, and tells whether it was still running.
bool Stop(pid_t pid) {
  int status = 0;
  const bool running = waitpid(pid, &status, WNOHANG) == 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return running;
}

TEST(EndlessInput, APipeOfAnswersIsReadNoFasterThanTheGameTakesThem) {
  // As `yes N | hollowmerle-term`: the title's Enter, then N for ever.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const long outputPipe = fcntl(out[0], F_GETPIPE_SZ);
  const pid_t pid = Start(in[0], out[1]);
  close(in[0]), close(out[1]);
  std::atomic<long> written{0};
  std::thread writer([&] {
    std::string lines;
    while (lines.size() < 4096) lines += "N\n";
    if (write(in[1], "\n", 1) != 1) return;
    written = 1;
    // Until the program is gone and the pipe has no reader.
    for (std::size_t at = 0;;) {
      const ssize_t n = write(in[1], lines.data() + at, lines.size() - at);
      if (n <= 0) break;
      written += n;
      at = (at + static_cast<std::size_t>(n)) % lines.size();
    }
  });
  // Reads the game's answers until 2,000 turns have been played.
  long prompts = 0;
  const auto deadline = Clock::now() + 60s;
  char buffer[8192], last = 0;
  while (prompts < 2000 && Clock::now() < deadline) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; last = buffer[i++]) prompts += last == '>' && buffer[i] == ' ';
  }
  // What the program has taken from the pipe: what was written, less what the pipe still holds.
  int inPipe = 0;
  ioctl(in[1], FIONREAD, &inPipe);
  const long taken = written - inPipe;
  const long resident = ProcFigure(pid, "status", "VmRSS");
  const bool running = Stop(pid);
  writer.join();
  close(in[1]), close(out[0]);
  EXPECT_TRUE(running);
  ASSERT_GE(prompts, 2000);
  // Each turn took one line of two bytes. The game may be ahead of what was read back by what the
  // output pipe holds, and each turn prints more than two bytes.
  EXPECT_LE(taken, 2 * prompts + 4 + outputPipe) << "VmRSS " << resident << " KiB";
}

// Writes the title's Enter and then "N" lines to `fd` until no one reads them.
std::thread FeedAnswers(int fd) {
  return std::thread([fd] {
    std::string lines;
    while (lines.size() < 4096) lines += "N\n";
    if (write(fd, "\n", 1) != 1) return;
    for (std::size_t at = 0;;) {
      const ssize_t n = write(fd, lines.data() + at, lines.size() - at);
      if (n <= 0) return;
      at = (at + static_cast<std::size_t>(n)) % lines.size();
    }
  });
}

// An output that takes nothing more once it is full.
struct StalledOutput {
  const char* name;
  bool terminal;  // a terminal whose reader stopped reading; otherwise a pipe no one reads
  bool playedOn;  // the terminal is the input too: keys, and the job-control signals caught
};
void PrintTo(const StalledOutput& o, std::ostream* os) { *os << o.name; }

class StalledOutputTest : public ::testing::TestWithParam<StalledOutput> {};

TEST_P(StalledOutputTest, ASignalThatEndsTheRunEndsItWhileTheOutputIsFull) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  int output = -1, unread = -1;  // the program's output, and the end of it that the test never reads
  if (GetParam().terminal) {
    ASSERT_EQ(openpty(&unread, &output, nullptr, nullptr, nullptr), 0);
  } else {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    ASSERT_GT(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);  // full after a few hundred turns, even in a slow build
    unread = p[0], output = p[1];
  }
  std::thread writer;
  const pid_t pid = Start(GetParam().playedOn ? output : in[0], output);
  close(in[0]), close(output);
  if (GetParam().playedOn) {
    // The player's keys wait in the terminal's input, as many as it holds: far more turns than
    // the output holds.
    fcntl(unread, F_SETFL, O_NONBLOCK);
    std::string keys = "\r";
    while (keys.size() < 4096) keys += "N\r";
    ASSERT_GT(write(unread, keys.data(), keys.size()), 0);
  } else {
    writer = FeedAnswers(in[1]);
  }
  // With answers for ever, the program stops writing only once its output takes nothing more:
  // what it wrote stays the same on many looks in a row.
  EXPECT_TRUE(WaitUntilWritesStop(pid)) << "the output never filled";
  if (GetParam().playedOn) {
    // A new size of the terminal is a signal on the pipe the full output waits on too: it is
    // taken, and the wait sleeps on.
    kill(pid, SIGWINCH);
    EXPECT_TRUE(WaitUntilAsleep(pid)) << "still running after SIGWINCH while the output is full";
  }
  kill(pid, SIGTERM);
  const bool ended = PollUntil(
      [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      },
      10s);
  EXPECT_TRUE(ended) << "still writing 10 s after SIGTERM";
  int status = -1;
  if (!ended) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  if (ended) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  if (writer.joinable()) writer.join();  // the program is gone, so its input has no reader
  close(in[1]), close(unread);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StalledOutputTest,
                         ::testing::Values(StalledOutput{"Pipe", false, false}, StalledOutput{"Terminal", true, false},
                                           StalledOutput{"TerminalPlayedOn", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EndlessInput, ALineThatNeverEndsKeepsNoMemory) {
  // As `hollowmerle-term </dev/zero`: a line of NUL bytes with no end.
  const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Start(zero, null);
  close(zero), close(null);
  // Until 64 MiB have been read, the memory it holds at every look: far above the game's own, far
  // below what was read.
  constexpr long boundKiB = 32 << 10;
  long largest = 0, taken = 0;
  PollUntil(
      [&] {
        taken = std::max(taken, ProcFigure(pid, "io", "rchar"));
        largest = std::max(largest, ProcFigure(pid, "status", "VmRSS"));
        return taken < 0 || taken >= 64L << 20 || largest >= boundKiB;
      },
      60s);
  EXPECT_TRUE(Stop(pid)) << "endless input ends only by its own end or by a signal";
  EXPECT_LT(largest, boundKiB) << "KiB resident";
  EXPECT_GE(taken, 64L << 20);
}

TEST(FileInput, IsTypedAsFromAPipeAndWhatTheGameDidNotTakeStaysUnread) {
  // A file is read in blocks and moved back to the end of each line taken, so the next reader of
  // the same descriptor, as in `(hollowmerle-term; cat) <file`, finds the lines the game left.
  char path[] = "/tmp/hollowmerle-walk-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  const std::string rest = "REST OF THE FILE\n";
  const std::string content = walkthroughKeys + rest;
  ASSERT_EQ(write(file, content.data(), content.size()), ssize_t(content.size()));
  ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = Start(file, out[1]);
  close(out[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output, walkthroughTranscript);
  EXPECT_EQ(lseek(file, 0, SEEK_CUR), off_t(walkthroughKeys.size()));
  close(file);
}

TEST(FullOutput, ANonBlockingOutputIsWaitedOut) {
  // An output that takes 4 KiB and then says EAGAIN until its reader comes back.
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
  const int capacity = fcntl(out[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  ASSERT_LT(static_cast<std::size_t>(capacity), walkthroughTranscript.size());
  ASSERT_EQ(write(in[1], walkthroughKeys.data(), walkthroughKeys.size()), ssize_t(walkthroughKeys.size()));
  close(in[1]);
  const pid_t pid = Start(in[0], out[1]);
  close(in[0]), close(out[1]);
  // The reader comes back once the program sleeps on the full output: the pipe holds what it
  // took, the program waits for room and has not ended, with most of its transcript still to write.
  EXPECT_TRUE(PollUntil(
      [&] {
        int held = 0;
        ioctl(out[0], FIONREAD, &held);
        return held > 0;
      },
      10s))
      << "nothing was written";
  EXPECT_TRUE(WaitUntilAsleep(pid)) << "the program never slept on the full output";
  siginfo_t ended{};
  EXPECT_FALSE(waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
      << "it ended without its reader";
  fcntl(out[0], F_SETFL, 0);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output, walkthroughTranscript);
}

}  // namespace
}  // namespace hollowmerle::test
