// The stream of lines made from the console's events: what the terminal's default mode prints
// and what a reading view shows.
//
// It keeps a copy of the screen by applying each event as the console did, and at each wait
// (a line or a key awaited) gives the rows that changed since the previous wait and are not
// blank, top to bottom; a clear adds at most one blank line. While a line is read, the row of
// the cursor is left open and the game's echo follows it as it happens, Backspace as "\b \b".
// Pure and single-threaded: the caller passes the bytes on, from its observer or after it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/screen.h"
#include "stream/glyph_text.h"

namespace hollowmerle {

class StreamTranscript {
 public:
  explicit StreamTranscript(const GlyphText& glyphs) : glyphs(glyphs) {}

  // Applies one event of the console, appending what to print to the output.
  void Apply(const ConsoleEvent& event);
  // The bytes to print since the last TakeOutput.
  std::string TakeOutput();
  // Ends the output's open line, if it has one: at every end of the stream, and before it stops for a while.
  void EndLine();
  // Prints the line being read again, as far as it is typed, on a line of its own: after a stop.
  void RepeatLine();
  // The screen as the console has it after the events so far.
  const Screen& Mirror() const { return mirror; }

  // Where a row of the screen stands in the output: its line, counted from 0 over all the output
  // (taken and not), and the character of that line its first cell shows; line -1 for a row
  // the output does not show (blank, or not printed since it changed).
  struct RowSource {
    std::int64_t line = -1;
    int column = 0;
    friend constexpr bool operator==(RowSource, RowSource) = default;
  };
  const std::array<RowSource, screenRows>& Sources() const { return sources; }

 private:
  // Prints the rows that changed since the previous wait; at the start of a line, the cursor's row in any case.
  void AtWait(bool lineStarts);
  // Applies an edit of the screen, moving the rows already printed along when it scrolls.
  template <typename Edit>
  void Track(Edit edit);
  // Counts a row as printed as it now stands.
  void MarkPrinted(int row);
  // The characters of the line being read, from the start of its first row to the cursor.
  std::string TypedLine() const;
  // The line of the output that the next character goes on.
  std::int64_t CurrentLine() const;
  // The rows of the line being read show the output's line `line`, 80 characters a row.
  void SourceTypedRows(std::int64_t line);

  const GlyphText& glyphs;
  Screen mirror;
  std::array<std::string, screenRows> printed;  // each row as it stood at the last wait, or as echoed since
  std::string output;
  bool cleared = false;         // the screen was cleared since the previous wait
  bool anyOutput = false;       // something was printed already
  bool readingLine = false;     // a line is read: the cursor's row is open on the output
  int lineRow = 0;              // the row the line being read starts on
  char lastTaken = '\n';        // the last byte taken out, or a line ending before any
  std::int64_t linesTaken = 0;  // the line endings taken out
  std::int64_t typedLine = 0;   // the output's line of the line being read
  std::array<RowSource, screenRows> sources;
};

}  // namespace hollowmerle
