// The stream front end: the game as a stream of lines, for screen readers, pipes and SSH. The
// console's events become the stream's bytes (StreamTranscript), written as they come; a
// terminal's own echo is off, and the game echoes what is typed.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "stream/glyph_text.h"
#include "stream/stream_transcript.h"
#include "terminal/terminal_loop.h"

namespace hollowmerle {

class StreamTerminal final : public TerminalLoop {
 public:
  StreamTerminal(const TerminalOptions& options, const WakeUp& wake);
  ~StreamTerminal() override;

 private:
  bool Start() override;
  void Observe(const ConsoleEvent& event) override;
  bool Show() override;
  void Suspend() override;
  void Resume() override;
  void Finish() override;

  // Takes the stream's bytes made so far, after `edit` of the stream (EndLine, RepeatLine) when one is given.
  std::string TakeOutput(void (StreamTranscript::*edit)() = nullptr);
  // Writes output; false once the output is gone or failed, which ends the run.
  bool Write(std::string_view text);

  const bool outputIsTerminal;  // the output is a terminal, which may hang up
  const int output;             // the output, as written: non-blocking where a reader can stall it
  bool outputGone = false;
  GlyphText glyphs;
  std::mutex mutex;  // the transcript and its bytes, which the game's thread makes
  StreamTranscript transcript;
  std::string made;
};

}  // namespace hollowmerle
