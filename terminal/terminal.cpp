#include "terminal/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "console/key_queue.h"
#include "console/termination.h"
#include "stream/glyph_text.h"
#include "stream/stream_transcript.h"
#include "terminal/curses_screen.h"
#include "terminal/key_decoder.h"
#include "terminal/tty.h"

namespace hollowmerle {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = ConsoleEvent::Kind;

constexpr std::uint8_t enter = 13;
constexpr int sizeCheck = 500;  // ms between two checks of a terminal too small for the screen

// Told on the game thread what happened; keeps what the front end's thread needs and wakes it.
class FrontEndObserver final : public ConsoleObserver {
 public:
  // What happened since the last Take.
  struct Taken {
    std::string output;      // the stream's bytes to write
    bool changed = false;    // any event at all
    bool endPrompt = false;  // the end-of-run prompt was shown
    bool ended = false;      // the run is over
  };

  FrontEndObserver(StreamTranscript* transcript, ConsoleObserver* tap)
      : transcript(transcript), tap(tap), wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~FrontEndObserver() override {
    if (wakeFd >= 0) close(wakeFd);
  }
  FrontEndObserver(const FrontEndObserver&) = delete;
  FrontEndObserver& operator=(const FrontEndObserver&) = delete;

  // Applies the event to the stream, notes what the front end must act on, and wakes its thread.
  void OnConsoleEvent(const ConsoleEvent& event) override {
    {
      const std::lock_guard lock(mutex);
      if (transcript) {
        transcript->Apply(event);
        taken.output += transcript->TakeOutput();
      }
      taken.changed = true;
      taken.endPrompt |= event.kind == Kind::EndPrompt;
      taken.ended |= event.kind == Kind::Ended;
    }
    if (tap) tap->OnConsoleEvent(event);
    const std::uint64_t one = 1;
    if (wakeFd >= 0 && write(wakeFd, &one, sizeof one) < 0) {
      // The counter is full, so a wake-up is pending already.
    }
  }

  // Takes what happened since the last call and clears the wake-up.
  Taken Take() {
    std::uint64_t count;
    if (wakeFd >= 0 && read(wakeFd, &count, sizeof count) < 0) {
      // Nothing was pending.
    }
    const std::lock_guard lock(mutex);
    Taken result = std::move(taken);
    taken = {};
    return result;
  }

  // The descriptor that becomes readable when something happened.
  int Fd() const { return wakeFd; }

 private:
  std::mutex mutex;
  StreamTranscript* transcript;
  ConsoleObserver* tap;
  Taken taken;
  int wakeFd;
};

// The game thread sleeps until a key or Close, however often the game polls: the game's only poll
// is WaitForKey's loop, which goes on until a key comes, so an idle game never wakes.
class UntilNotified final : public KeyWaiter {
 public:
  void Wait(Lock& lock, std::chrono::milliseconds) override { notified.wait(lock); }
  void Notify() override { notified.notify_all(); }

 private:
  std::condition_variable notified;
};

// Writes all of text; false when the output is gone.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The keys of one line of piped input: its characters as UTF-8, then Enter.
std::vector<Key> LineKeys(std::string_view line) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 27) {
      keys.push_back(Key::Char(27));  // an Escape in a file is the key itself, not the start of a sequence
    } else {
      decoder.Feed(std::string_view(&c, 1), keys);
    }
  }
  decoder.Timeout(keys);
  keys.push_back(Key::Char(enter));
  return keys;
}

// The whole loop of one run; the front end's objects live as long as it does.
class TerminalRun {
 public:
  TerminalRun(const TerminalOptions& options)
      : options(options),
        interactive(isatty(options.input) != 0),
        mode(options.input),
        glyphs(LocaleIsUtf8()),
        transcript(glyphs),
        observer(options.fullScreen ? nullptr : &transcript, options.tap) {}

  // Sets the terminal up, plays the game until the run ends and returns the exit status.
  int Run(const std::function<void(Console&)>& game) {
    if (options.fullScreen) {
      if (!interactive || !isatty(options.output) || options.input != 0 || options.output != 1) {
        std::fprintf(stderr, "hollowmerle-term: --screen needs a terminal for its input and output\n");
        return 1;
      }
      std::string error;
      if (!screen.Start(stdout, stdin, error)) {
        std::fprintf(stderr, "hollowmerle-term: cannot start the full screen: %s\n", error.c_str());
        return 1;
      }
      screen.AddKeyStrings(decoder);
      mode.Tighten();
    } else if (interactive) {
      mode.Raw();
    }
    if (interactive) InstallJobControlHandlers();

    console.SetObserver(&observer);
    console.SetKeyWaiter(&waiter);
    {
      // The game's thread starts with the signals blocked, so they all come to this thread, the
      // one that polls for them (a signal handled on the game's thread could wait there unseen).
      sigset_t signals, previous;
      sigemptyset(&signals);
      for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&signals, signal);
      pthread_sigmask(SIG_BLOCK, &signals, &previous);
      GameThread thread(console, game);
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      Loop();
    }
    console.SetObserver(nullptr);
    WriteAll(options.output, observer.Take().output);
    return 0;
  }

 private:
  // Runs until the run ends, a signal asks to stop, the input ends or the output is gone.
  void Loop() {
    for (;;) {
      if (TerminationRequested()) return;
      const auto taken = observer.Take();
      if (!taken.output.empty() && !WriteAll(options.output, taken.output)) return;
      if (taken.endPrompt) pendingKeys.clear();  // pressed before the prompt
      if (options.fullScreen && console.Snapshot(viewVersion, view)) screen.Draw(view);
      if (taken.ended || console.Finished()) return;
      if (!interactive && !FeedLine()) return;
      while (!pendingKeys.empty() && console.QueuedKeys() < keyQueueCapacity) {
        console.PressKey(pendingKeys.front());
        pendingKeys.pop_front();
      }
      if (!Wait()) return;
    }
  }

  // Piped input: at each wait of the game, types the next line, or presses a key with it at a key wait.
  // False once the input has ended and the game waits for more.
  bool FeedLine() {
    if (!pendingKeys.empty() || !console.Waiting()) return true;
    const std::size_t end = buffered.find('\n');
    if (end == std::string::npos && !inputEnded) return true;
    if (end == std::string::npos && buffered.empty()) return false;
    std::string line = buffered.substr(0, end);
    buffered.erase(0, end == std::string::npos ? buffered.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (console.ReadingLine()) {
      for (const Key key : LineKeys(line)) pendingKeys.push_back(key);
    } else {
      pendingKeys.push_back(Key::Char(enter));
    }
    return true;
  }

  // Sleeps until input, a change of the console, a signal, or the end of a lone Escape's wait.
  bool Wait() {
    int timeout = -1;
    if (decoder.Pending()) {
      const auto left = KeyDecoder::escapeWait - (Clock::now() - lastInput);
      timeout = static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    if (options.fullScreen && screen.NoticeShown()) {
      // While the notice shows, the size is checked now and then too, should a SIGWINCH go astray.
      timeout = timeout < 0 ? sizeCheck : std::min(timeout, sizeCheck);
    }
    pollfd fds[4] = {{inputEnded ? -1 : options.input, POLLIN, 0},
                     {observer.Fd(), POLLIN, 0},
                     {TerminationFd(), POLLIN, 0},
                     {JobControlFd(), POLLIN, 0}};
    const int ready = poll(fds, 4, timeout);
    if (ready < 0) return errno == EINTR;
    if (ready == 0 && decoder.Pending()) {
      std::vector<Key> keys;
      decoder.Timeout(keys);
      Queue(keys);
    }
    if (ready == 0 && options.fullScreen && screen.NoticeShown()) screen.CheckSize();
    if (fds[3].revents & POLLIN) JobControl();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return ReadInput();
    return true;
  }

  // Reads what the input has; false when a terminal's input is gone.
  bool ReadInput() {
    char bytes[4096];
    const ssize_t n = read(options.input, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
      inputEnded = true;
      return !interactive;  // piped input ends at the game's next wait
    }
    lastInput = Clock::now();
    if (interactive) {
      std::vector<Key> keys;
      decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), keys);
      Queue(keys);
    } else {
      buffered.append(bytes, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Adds decoded keys to those waiting for room in the console's queue.
  void Queue(const std::vector<Key>& keys) { pendingKeys.insert(pendingKeys.end(), keys.begin(), keys.end()); }

  // Handles the job-control signals that came: a suspension, a continuation, a new size.
  void JobControl() {
    char signals[64];
    const ssize_t n = read(JobControlFd(), signals, sizeof signals);
    for (ssize_t i = 0; i < n; ++i) {
      if (signals[i] == SIGTSTP) {
        if (options.fullScreen) {
          screen.Suspend();
        } else {
          mode.Restore();
        }
        StopAsSuspended();
        Continued();
      } else if (signals[i] == SIGCONT) {
        Continued();
      } else if (signals[i] == SIGWINCH && options.fullScreen) {
        screen.Resize();
      }
    }
  }

  // Takes the terminal again after the process was stopped.
  void Continued() {
    if (options.fullScreen) {
      screen.Resume();
      mode.Tighten();
    } else {
      mode.Raw();
    }
  }

  const TerminalOptions& options;
  const bool interactive;  // the input is a terminal: keys; otherwise lines
  TerminalMode mode;       // destroyed last: the terminal's settings come back on every way out
  GlyphText glyphs;
  StreamTranscript transcript;
  CursesScreen screen;
  UntilNotified waiter;
  Console console;
  FrontEndObserver observer;
  KeyDecoder decoder;
  std::deque<Key> pendingKeys;  // keys waiting for room in the console's queue
  std::string buffered;         // piped input not yet typed
  bool inputEnded = false;
  Clock::time_point lastInput;
  ConsoleView view;
  std::uint64_t viewVersion = 0;
};

}  // namespace

int RunInTerminal(const std::function<void(Console&)>& game, const TerminalOptions& options) {
  std::setlocale(LC_ALL, "");
  TerminalRun run(options);
  return run.Run(game);
}

}  // namespace hollowmerle
