#include "stream/stream_transcript.h"

#include <algorithm>

namespace hollowmerle {

using Kind = ConsoleEvent::Kind;

void StreamTranscript::Apply(const ConsoleEvent& event) {
  switch (event.kind) {
    case Kind::Cleared:
      mirror.Clear();
      cleared = true;
      break;
    case Kind::Printed: Track([&] { mirror.Print(event.text, event.endLine); }); break;
    case Kind::LineStarted:
      readingLine = true;
      lineRow = mirror.CursorRow();
      AtWait(true);
      break;
    case Kind::Echoed:
      Track([&] { mirror.Print(event.text, false); });
      glyphs.Append(event.text, output);
      MarkPrinted(mirror.CursorRow());
      if (mirror.CursorRow() > 0) MarkPrinted(mirror.CursorRow() - 1);
      SourceTypedRows(typedLine);
      break;
    case Kind::Erased:
      mirror.EraseLast();
      output += "\b \b";
      MarkPrinted(mirror.CursorRow());
      if (mirror.CursorRow() + 1 < scrollingRows) {
        MarkPrinted(mirror.CursorRow() + 1);
        if (sources[mirror.CursorRow() + 1].line == typedLine) sources[mirror.CursorRow() + 1] = {};
      }
      break;
    case Kind::LineEnded:
      Track([&] { mirror.NewLine(); });
      readingLine = false;
      output += '\n';
      break;
    case Kind::EndPrompt: mirror.WriteBottomRow(event.text); break;
    case Kind::KeyAwaited: AtWait(false); break;
    case Kind::Ended: break;
  }
}

std::string StreamTranscript::TakeOutput() {
  std::string taken;
  taken.swap(output);
  if (!taken.empty()) lastTaken = taken.back();
  linesTaken += std::count(taken.begin(), taken.end(), '\n');
  return taken;
}

std::int64_t StreamTranscript::CurrentLine() const {
  return linesTaken + std::count(output.begin(), output.end(), '\n');
}

void StreamTranscript::SourceTypedRows(std::int64_t line) {
  typedLine = line;
  for (int row = lineRow; row <= mirror.CursorRow(); ++row) sources[row] = {line, (row - lineRow) * screenColumns};
}

void StreamTranscript::EndLine() {
  // With no output pending, the last byte taken decides, so a line already ended gets no second
  // line ending.
  if ((output.empty() ? lastTaken : output.back()) != '\n') output += '\n';
}

void StreamTranscript::RepeatLine() {
  EndLine();
  if (!readingLine) return;
  SourceTypedRows(CurrentLine());
  glyphs.Append(TypedLine(), output);
}

std::string StreamTranscript::TypedLine() const {
  std::string line;
  for (int row = lineRow; row <= mirror.CursorRow(); ++row) {
    line += RowCharacters(mirror.CellsView(), row, row == mirror.CursorRow() ? mirror.CursorColumn() : screenColumns);
  }
  return line;
}

template <typename Edit>
void StreamTranscript::Track(Edit edit) {
  const auto before = mirror.Scrolls();
  edit();
  const auto scrolled = std::min<std::uint64_t>(mirror.Scrolls() - before, scrollingRows);
  if (scrolled == 0) return;
  // The scrolling rows moved up: what was printed moves with them.
  const auto n = static_cast<int>(scrolled);
  lineRow = std::max(0, lineRow - n);
  std::move(printed.begin() + n, printed.begin() + scrollingRows, printed.begin());
  std::fill(printed.begin() + (scrollingRows - n), printed.begin() + scrollingRows, std::string{});
  std::move(sources.begin() + n, sources.begin() + scrollingRows, sources.begin());
  std::fill(sources.begin() + (scrollingRows - n), sources.begin() + scrollingRows, RowSource{});
}

void StreamTranscript::MarkPrinted(int row) { printed[row] = mirror.RowText(row); }

void StreamTranscript::AtWait(bool lineStarts) {
  const int open = readingLine ? mirror.CursorRow() : -1;
  std::string rows;
  // The line the first row printed goes on: after the blank line that tells of a clear.
  std::int64_t line = CurrentLine() + (cleared && anyOutput ? 1 : 0);
  for (int row = 0; row < screenRows; ++row) {
    if (row == open) continue;
    std::string text = mirror.RowText(row);
    if (text.empty()) {
      sources[row] = {};
    } else if (text != printed[row]) {
      glyphs.Append(text, rows);
      rows += '\n';
      sources[row] = {line++, 0};
    }
    printed[row] = std::move(text);  // a blank row too: what the next wait compares with
  }
  if (open >= 0) {
    std::string text = mirror.RowText(open);
    if (!text.empty() && (lineStarts || text != printed[open])) {
      // The row is printed as the screen has it, trailing spaces and all, so the echo goes on from the cursor.
      glyphs.Append(RowCharacters(mirror.CellsView(), open, mirror.CursorColumn()), rows);
      printed[open] = std::move(text);
      SourceTypedRows(line);
    } else if (lineStarts) {
      // The echo starts the output's next line, or goes on where it stands.
      SourceTypedRows(rows.empty() ? CurrentLine() : line);
    }
  }
  if (rows.empty()) {
    // Nothing new to read; a clear still tells the reader that a new screen began.
    return;
  }
  if (cleared && anyOutput) output += '\n';
  cleared = false;
  output += rows;
  anyOutput = true;
}

}  // namespace hollowmerle
