#include "terminal/terminal_loop.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace hollowmerle {
namespace {

using Clock = std::chrono::steady_clock;

// The most that one look at the signal pipe takes: as much as the pipe holds, so a flood of
// signals cannot keep the loop reading.
constexpr std::size_t signalsAtOnce = 64 << 10;

}  // namespace

int StartError(const char* what, int error) {
  std::fprintf(stderr, "hollowmerle-term: cannot start: cannot make %s: %s\n", what, std::strerror(error));
  return 1;
}

void TerminalLoop::Observer::OnConsoleEvent(const ConsoleEvent& event) {
  loop.Observe(event);
  {
    const std::lock_guard lock(mutex);
    taken.endPrompt |= event.kind == ConsoleEvent::Kind::EndPrompt;
    taken.ended |= event.kind == ConsoleEvent::Kind::Ended;
  }
  if (tap) tap->OnConsoleEvent(event);
  wake.Wake();
}

TerminalLoop::Observer::Taken TerminalLoop::Observer::Take() {
  wake.Clear();
  const std::lock_guard lock(mutex);
  return std::exchange(taken, {});
}

TerminalLoop::TerminalLoop(const TerminalOptions& options, const WakeUp& wake)
    : options(options),
      interactive(isatty(options.input) != 0),
      mode(options.input),
      paste(options.input, options.output),
      observer(*this, options.tap, wake),
      piped(options.input) {}

int TerminalLoop::Run(const std::function<void(Console&)>& game) {
  if (interactive && !InstallJobControlHandlers()) return StartError("a pipe for the job-control signals", errno);
  if (!Start()) return 1;
  paste.On();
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
  paste.Off();
  Finish();
  return status;
}

void TerminalLoop::Loop() {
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
    if (!Show()) return;
    if (taken.ended || console.Finished()) return;
    if (!interactive && inputEnded && !piped.InLine() && console.Waiting()) return;  // piped input ended at a wait
    if (!Wait(stamp)) return;
  }
}

// Only while nothing typed is held back, and piped input only while the game waits or a line it
// began to take goes on, so memory stays flat whatever comes in.
bool TerminalLoop::WantsInput() const {
  if (inputEnded || console.HeldKeys() != 0) return false;
  // A run that is over counts as waiting too; its input is left for whoever reads it next.
  return interactive || piped.InLine() || (console.Waiting() && !console.Finished());
}

bool TerminalLoop::Wait(PromptCount stamp) {
  if (!signalsRead.empty()) JobControl();  // taken from the pipe by a write that waited
  int timeout = LongestSleep();
  if (decoder.Pending()) {
    const auto left = KeyDecoder::escapeWait - (Clock::now() - lastInput);
    const int escape = static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    timeout = timeout < 0 ? escape : std::min(timeout, escape);
  }
  pollfd fds[3] = {{WantsInput() ? options.input : -1, POLLIN, 0}, {observer.Fd(), POLLIN, 0}, {SignalFd(), POLLIN, 0}};
  const int ready = poll(fds, 3, timeout);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) {
    if (decoder.Pending()) {
      std::vector<Key> keys;
      decoder.Timeout(keys);
      if (!keys.empty()) Deliver({{.pasted = false, .keys = std::move(keys), .pasteGoesOn = false}}, escapeStamp);
    }
    Idle();
  }
  if (fds[2].revents & POLLIN) JobControl();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    // Piped input is read only while the game waits, for the wait at hand: its stamp is the read's own.
    return ReadInput(fds[0].revents, interactive ? stamp : console.PromptsShown());
  }
  return true;
}

bool TerminalLoop::ReadInput(short revents, PromptCount stamp) {
  char bytes[4096];
  // Piped input that cannot be read again is read a byte at a time, so nothing past the line is taken.
  const std::size_t wanted = interactive ? sizeof bytes : piped.ReadSize(sizeof bytes);
  const ssize_t n = read(options.input, bytes, wanted);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n < 0 && !(interactive && errno == EIO && (revents & POLLHUP))) {
    std::fprintf(stderr, "hollowmerle-term: cannot read the game's input: %s\n", std::strerror(errno));
    Failed();
    return false;
  }
  const std::string_view read(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
  std::vector<Key> keys;
  if (n <= 0) {
    inputEnded = true;
    if (interactive) return false;
    if (piped.End(keys)) console.PressText(keys, stamp);
    return true;  // piped input ends at the game's next wait
  }
  if (interactive) {
    lastInput = Clock::now();
    escapeStamp = stamp;
    std::vector<KeyRun> runs;
    decoder.Feed(read, runs);
    Deliver(runs, stamp);
  } else {
    const bool ended = piped.Type(read, keys);
    console.PressText(keys, stamp, !ended);
  }
  return true;
}

// Held in the console, in order, past a full queue.
void TerminalLoop::Deliver(const std::vector<KeyRun>& runs, PromptCount stamp) {
  if (runs.empty() || !TakesKeys()) return;
  for (const KeyRun& run : runs) {
    if (run.pasted) {
      console.PressText(run.keys, stamp, run.pasteGoesOn);
    } else {
      for (const Key key : run.keys) console.PressKey(key, KeySource::Stream, stamp);
    }
  }
}

// Signals of one look at the pipe are acted on together: however many stops came, the process
// stops once, and a continuation that came after a stop cancels it, as it cancels a stop the
// system has not acted on yet. (The signals that end the run are seen through TerminationRequested.)
void TerminalLoop::JobControl() {
  for (char read[512]; signalsRead.size() < signalsAtOnce;) {
    const ssize_t n = ::read(SignalFd(), read, sizeof read);
    if (n > 0) signalsRead.append(read, static_cast<std::size_t>(n));
    if (n < static_cast<ssize_t>(sizeof read)) break;
  }
  // What a write in here takes from the pipe waits for the next call.
  const std::string signals = std::exchange(signalsRead, {});
  bool stop = false, continued = false, resized = false;
  for (const char signal : signals) {
    if (signal == SIGTSTP) {
      stop |= ++stopsSeen > stopsAnswered;  // one that came before a stop of ours was answered by it
    } else if (signal == SIGCONT && ownContinuations > 0) {
      --ownContinuations;
    } else if (signal == SIGCONT) {
      stop = false;
      continued = true;
    } else if (signal == SIGWINCH) {
      resized = true;
    }
  }
  // Where no shell could continue the process, a SIGTSTP would not stop it and no one speaks in
  // a stop: neither it nor a SIGCONT changes anything.
  if ((stop || continued) && !StopWouldStop()) stop = continued = false;
  if (stop) {
    Suspend();
    paste.Off();
    const unsigned before = TimesCaught(SIGCONT);
    stopsAnswered = StopAsSuspended();
    ownContinuations += TimesCaught(SIGCONT) - before;  // their bytes come through the pipe next
    Continued();
  } else if (continued) {
    Continued();  // after a stop that was not ours (SIGSTOP), which the shell may have spoken in
  }
  if (resized) Resized();
}

void TerminalLoop::Continued() {
  paste.On();
  Resume();
}

}  // namespace hollowmerle
