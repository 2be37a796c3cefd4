#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

  // Wakes the front end's thread through `wake`.
  FrontEndObserver(StreamTranscript* transcript, ConsoleObserver* tap, const WakeUp& wake)
      : transcript(transcript), tap(tap), wake(wake) {}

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
    wake.Wake();
  }

  // Takes what happened since the last call and clears the wake-up.
  Taken Take() {
    wake.Clear();
    const std::lock_guard lock(mutex);
    Taken result = std::move(taken);
    taken = {};
    return result;
  }

  // Takes the stream's output so far, after `edit` of the stream (EndLine, RepeatLine); "" without a stream.
  std::string TakeOutput(void (StreamTranscript::*edit)()) {
    const std::lock_guard lock(mutex);
    if (!transcript) return {};
    (transcript->*edit)();
    std::string output = std::move(taken.output) + transcript->TakeOutput();
    taken.output.clear();
    return output;
  }

  // The descriptor that becomes readable when something happened.
  int Fd() const { return wake.Fd(); }

 private:
  std::mutex mutex;
  StreamTranscript* transcript;
  ConsoleObserver* tap;
  Taken taken;
  const WakeUp& wake;
};

// Adds the numbers of the signals waiting in the signal pipe to `signals`.
void ReadSignals(std::string& signals) {
  char read[64];
  const ssize_t n = ::read(SignalFd(), read, sizeof read);
  if (n > 0) signals.append(read, static_cast<std::size_t>(n));
}

// Writes all of text, waiting while the output is full for it to take more or for a signal that
// ends the run; 0, the error that stopped it, or ECANCELED when such a signal came first. Other
// signals that come meanwhile are taken from the pipe, so it does not wake the wait again and
// again, and added to `signals` for the caller.
int WriteAll(int fd, std::string_view text, std::string& signals) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full: a signal that ends the run ends the wait too (one that came before drained the pipe is seen here).
      if (TerminationRequested()) return ECANCELED;
      pollfd fds[2] = {{fd, POLLOUT, 0}, {SignalFd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return errno;
      if (fds[1].revents & POLLIN) ReadSignals(signals);
    } else if (n < 0 && errno != EINTR) {
      return errno;
    } else if (n == 0) {
      return EIO;
    }
  }
  return 0;
}

// A descriptor of its own on the output, which does not block, where the output is a pipe or a
// terminal that a reader can stall; `fd` itself elsewhere, or when none can be opened (a pipe
// whose reader has gone). The output's own flags, shared with other processes, stay as they are.
int NonBlockingOutput(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode))) return fd;
  if (S_ISCHR(status.st_mode) && !isatty(fd)) return fd;  // /dev/null and the like never stall
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return own >= 0 ? own : fd;
}

// Prints the reason a run cannot start, and gives the status of that.
int StartError(const char* what, int error) {
  std::fprintf(stderr, "hollowmerle-term: cannot start: cannot make %s: %s\n", what, std::strerror(error));
  return 1;
}

// The whole loop of one run; the front end's objects live as long as it does.
class TerminalRun {
 public:
  // Sleeps on `wake`, which the console's events make readable.
  TerminalRun(const TerminalOptions& options, const WakeUp& wake)
      : options(options),
        interactive(isatty(options.input) != 0),
        outputIsTerminal(isatty(options.output) != 0),
        seekable(!interactive && lseek(options.input, 0, SEEK_CUR) >= 0),
        output(options.fullScreen ? options.output : NonBlockingOutput(options.output)),
        mode(options.input),
        glyphs(LocaleIsUtf8()),
        transcript(glyphs),
        observer(options.fullScreen ? nullptr : &transcript, options.tap, wake) {}
  ~TerminalRun() {
    if (output != options.output) close(output);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Sets the terminal up, plays the game until the run ends and returns the exit status.
  int Run(const std::function<void(Console&)>& game) {
    if (options.fullScreen) {
      if (!interactive || !outputIsTerminal || options.input != 0 || options.output != 1) {
        std::fprintf(stderr, "hollowmerle-term: --screen needs a terminal for its input and output\n");
        return 1;
      }
    }
    if (interactive && !InstallJobControlHandlers()) return StartError("a pipe for the job-control signals", errno);
    if (options.fullScreen) {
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

    console.SetObserver(&observer);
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
    // Every end of the stream ends its open line, so what comes next starts on a line of its own.
    Write(observer.TakeOutput(&StreamTranscript::EndLine));
    return status;
  }

 private:
  // Runs until the run ends, a signal asks to stop, the input ends or the output is gone.
  void Loop() {
    for (;;) {
      if (TerminationRequested()) return;
      // The stamp first, then the end prompt's flag, then the read: a key read after a prompt this
      // pass has not yet acted on carries a stamp from before it, and is dropped with the rest.
      const PromptCount stamp = console.PromptsShown();
      const auto taken = observer.Take();
      if (taken.endPrompt && interactive) {
        // The keys still in the terminal's queue were pressed before the prompt shows, which it does next.
        tcflush(options.input, TCIFLUSH);
      }
      if (!Write(taken.output)) return;
      if (options.fullScreen && console.Snapshot(viewVersion, view)) screen.Draw(view);
      if (options.fullScreen && !screen.NoticeShown()) bellRung = false;
      if (taken.ended || console.Finished()) return;
      if (!interactive && inputEnded && !inLine && console.Waiting()) return;  // piped input ended at a wait
      if (!Wait(stamp)) return;
    }
  }

  // True when the input is to be read now: only while nothing typed is held back, and piped input only
  // while the game waits or a line it began to take goes on, so memory stays flat whatever comes in.
  bool WantsInput() const {
    if (inputEnded || console.HeldKeys() != 0) return false;
    // A run that is over counts as waiting too; its input is left for whoever reads it next.
    return interactive || inLine || (console.Waiting() && !console.Finished());
  }

  // Sleeps until input, a change of the console, a signal, or the end of a lone Escape's wait;
  // what is read then carries `stamp`.
  bool Wait(PromptCount stamp) {
    if (!signalsRead.empty()) JobControl();  // taken from the pipe by a write that waited
    int timeout = -1;
    if (decoder.Pending()) {
      const auto left = KeyDecoder::escapeWait - (Clock::now() - lastInput);
      timeout = static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    if (options.fullScreen && screen.NoticeShown()) {
      // While the notice shows, the size is checked now and then too, should a SIGWINCH go astray.
      timeout = timeout < 0 ? sizeCheck : std::min(timeout, sizeCheck);
    }
    pollfd fds[3] = {
        {WantsInput() ? options.input : -1, POLLIN, 0}, {observer.Fd(), POLLIN, 0}, {SignalFd(), POLLIN, 0}};
    const int ready = poll(fds, 3, timeout);
    if (ready < 0) return errno == EINTR;
    if (ready == 0 && decoder.Pending()) {
      std::vector<Key> keys;
      decoder.Timeout(keys);
      Deliver(keys, escapeStamp);
    }
    if (ready == 0 && options.fullScreen && screen.NoticeShown()) screen.CheckSize();
    if (fds[2].revents & POLLIN) JobControl();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      // Piped input is read only while the game waits, for the wait at hand: its stamp is the read's own.
      return ReadInput(fds[0].revents, interactive ? stamp : console.PromptsShown());
    }
    return true;
  }

  // Reads what the input has, the keys stamped with `stamp`; false when the run is to end: a
  // terminal's input gone, or an error.
  bool ReadInput(short revents, PromptCount stamp) {
    char bytes[4096];
    // Piped input that cannot be read again is read a byte at a time, so nothing past the line is taken.
    const std::size_t wanted = interactive || seekable ? sizeof bytes : 1;
    const ssize_t n = read(options.input, bytes, wanted);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n < 0 && !(interactive && errno == EIO && (revents & POLLHUP))) {
      std::fprintf(stderr, "hollowmerle-term: cannot read the game's input: %s\n", std::strerror(errno));
      status = 1;
      return false;
    }
    if (n <= 0) {
      inputEnded = true;
      if (interactive) return false;
      if (inLine) {
        std::vector<Key> keys;
        EndPipedLine(keys);  // the last line, without its line ending
        console.PressText(keys, stamp);
      }
      return true;  // piped input ends at the game's next wait
    }
    std::vector<Key> keys;
    if (interactive) {
      lastInput = Clock::now();
      escapeStamp = stamp;
      decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), keys);
      Deliver(keys, stamp);
    } else {
      const bool ended = TypePiped(std::string_view(bytes, static_cast<std::size_t>(n)), keys);
      console.PressText(keys, stamp, !ended);
    }
    return true;
  }

  // Piped input: each line is text that arrives as one piece, handed to the console as it is read
  // (the console decides what a wait takes of it). Takes the bytes of the line under way; the
  // bytes past its end are left unread. True when the line ended.
  bool TypePiped(std::string_view bytes, std::vector<Key>& keys) {
    inLine = true;
    std::size_t used = 0;
    bool ended = false;
    while (used < bytes.size() && !ended) {
      const char c = bytes[used++];
      if (c == '\n') {
        ended = true;
        break;
      }
      if (pendingReturn) TypeByte('\r', keys);  // a CR inside the line is Enter, as typed
      pendingReturn = c == '\r';                // one before the line ending is part of the ending
      if (!pendingReturn) TypeByte(c, keys);
    }
    if (used < bytes.size()) lseek(options.input, -static_cast<off_t>(bytes.size() - used), SEEK_CUR);
    if (ended) EndPipedLine(keys);
    return ended;
  }

  // Types one byte of a piped line.
  void TypeByte(char c, std::vector<Key>& keys) {
    if (c == '\x1b') {
      keys.push_back(KeyOf(NamedKey::Escape));  // an Escape in a file is the key itself, not the start of a sequence
    } else {
      lineDecoder.Feed(std::string_view(&c, 1), keys);
    }
  }

  // Ends the piped line under way: a character left unfinished is dropped, then Enter.
  void EndPipedLine(std::vector<Key>& keys) {
    lineDecoder.Timeout(keys);
    keys.push_back(KeyOf(NamedKey::Enter));
    inLine = pendingReturn = false;
  }

  // Gives the game the keys read after `stamp` was taken; held in the console, in order, past a full queue.
  // While the terminal is too small for the screen, the player cannot see what they would answer:
  // they are dropped, with one bell.
  void Deliver(const std::vector<Key>& keys, PromptCount stamp) {
    if (keys.empty()) return;
    if (options.fullScreen && screen.NoticeShown()) {
      if (!bellRung) screen.Bell();
      bellRung = true;
      return;
    }
    for (const Key key : keys) console.PressKey(key, KeySource::Stream, stamp);
  }

  // Writes output; false once the output is gone or failed, which ends the run.
  bool Write(std::string_view text) {
    if (outputGone) return false;
    if (text.empty()) return true;
    const int error = WriteAll(output, text, signalsRead);
    if (error == 0) return true;
    outputGone = true;
    if (error == ECANCELED) return false;  // a signal ended the run while the output was full
    // A reader that went away, a closed output, a terminal hung up: the player has left, and that is no failure.
    if (error == EPIPE || error == EBADF || (error == EIO && outputIsTerminal)) return false;
    std::fprintf(stderr, "hollowmerle-term: cannot write the game's output: %s\n", std::strerror(error));
    status = 1;
    return false;
  }

  // Handles the job-control signals that came: a suspension, a continuation, a new size. (The
  // signals that end the run are seen through TerminationRequested.)
  void JobControl() {
    ReadSignals(signalsRead);
    // What a write in here takes from the pipe waits for the next call.
    const std::string signals = std::exchange(signalsRead, {});
    for (std::size_t i = 0; i < signals.size(); ++i) {
      if (signals[i] == SIGTSTP && StopWouldStop()) {
        if (options.fullScreen) {
          screen.Suspend();
        } else {
          // The shell speaks next: the line under way is ended first.
          Write(observer.TakeOutput(&StreamTranscript::EndLine));
          mode.Restore();
        }
        const unsigned before = TimesCaught(SIGCONT);
        StopAsSuspended();
        Continued();
        ownContinuations += TimesCaught(SIGCONT) - before;  // their bytes come through the pipe next
      } else if (signals[i] == SIGCONT && ownContinuations > 0) {
        --ownContinuations;
      } else if (signals[i] == SIGCONT && StopWouldStop()) {
        Continued();  // after a stop that was not ours (SIGSTOP), which the shell may have spoken in
      } else if (signals[i] == SIGWINCH && options.fullScreen) {
        screen.Resize();
      }
      // Where no shell could continue the process, a SIGTSTP would not stop it and no one speaks
      // in a stop: neither it nor a SIGCONT changes anything.
    }
  }

  // Takes the terminal again after the process was stopped; the stream prints the line under way again.
  void Continued() {
    if (options.fullScreen) {
      screen.Resume();
      mode.Tighten();
    } else {
      mode.Raw();
      Write(observer.TakeOutput(&StreamTranscript::RepeatLine));
    }
  }

  const TerminalOptions& options;
  const bool interactive;       // the input is a terminal: keys; otherwise lines
  const bool outputIsTerminal;  // the output is a terminal, which may hang up
  const bool seekable;          // piped input that can be read past a line's end and moved back
  const int output;             // the output, as written: non-blocking where a reader can stall it
  TerminalMode mode;            // destroyed last: the terminal's settings come back on every way out
  GlyphText glyphs;
  StreamTranscript transcript;
  CursesScreen screen;
  Console console;
  FrontEndObserver observer;
  KeyDecoder decoder;           // a terminal's keys
  KeyDecoder lineDecoder;       // the characters of piped lines
  PromptCount escapeStamp = 0;  // the stamp of the read that began a sequence under way
  bool inputEnded = false;
  bool inLine = false;         // a piped line is under way
  bool pendingReturn = false;  // the line's last byte was CR
  bool bellRung = false;       // keys were dropped while the notice showed
  bool outputGone = false;
  unsigned ownContinuations = 0;  // SIGCONTs that ended a stop of ours, taken care of already
  std::string signalsRead;        // signals a write took from the pipe, not acted on yet
  int status = 0;
  Clock::time_point lastInput;
  ConsoleView view;
  std::uint64_t viewVersion = 0;
};

}  // namespace

int RunInTerminal(const std::function<void(Console&)>& game, const TerminalOptions& options) {
  std::setlocale(LC_ALL, "");
  // Made before anything else, so a failure leaves nothing half built.
  const WakeUp wake;
  if (!wake.Made()) return StartError("an event descriptor", errno);
  TerminalRun run(options, wake);
  return run.Run(game);
}

}  // namespace hollowmerle
