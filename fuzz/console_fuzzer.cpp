// The console's game operations, called in an arbitrary order by a scripted game on the game's
// thread while this thread feeds it arbitrary keys, one each time it waits.
//
// The first input byte is the length of the script; the script's bytes follow, then the keys
// (0x89 makes the eight bytes after it one piece of text).
// The script checks every operation's result where it runs; this thread checks each screen the
// game waits on: the cursor inside rows 1 to 24, the cursor shown exactly while a line is read,
// and row 25 as the last clear left it until EndProgram writes its one line there.
#include <algorithm>
#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "fuzz/screen_checks.h"
#include "headless/headless.h"

namespace hollowmerle::fuzz {
namespace {

enum Operation : int {
  SetColor,
  ClearScreen,
  PrintText,
  ReadLine,
  PollKey,
  WaitForKeyPress,
  EndProgram,
  operationCount
};

// What the script does now, and what it expects of row 25; written by the game's thread before
// it enters a console operation, read by the driver once the game waits inside one.
struct Shared {
  std::atomic<int> current{-1};
  std::atomic<bool> bottomBlank{true};  // row 25 shows spaces only
};

class Script {
 public:
  Script(std::span<const std::uint8_t> bytes, Shared& shared) : bytes(bytes), shared(shared) {}

  void Play(Console& console) {
    while (at < bytes.size()) {
      const int operation = Next() % operationCount;
      shared.current = operation;
      Run(console, operation);
      const Screen screen = console.ScreenCopy();
      RequireCursorInside(screen.CursorRow(), screen.CursorColumn());
      Require(RowIsBlank(screen.CellsView(), screenRows - 1) == shared.bottomBlank,
              "row 25 keeps what the last clear left");
    }
    shared.current = -1;
  }

 private:
  std::uint8_t Next() { return at < bytes.size() ? bytes[at++] : 0; }

  void Run(Console& console, int operation) {
    switch (operation) {
      case SetColor: {
        const int foreground = Next(), background = Next();
        console.SetColor(foreground, background);
        const Screen screen = console.ScreenCopy();
        Require(screen.Foreground() == (foreground & 15) && screen.Background() == (background & 7),
                "SetColor sets the colours of later output");
        break;
      }
      case ClearScreen: {
        console.ClearScreen();
        const Screen screen = console.ScreenCopy();
        Require(screen.CursorRow() == 0 && screen.CursorColumn() == 0, "a clear homes the cursor");
        Require(BlankFrom(screen.CellsView(), 0), "a clear blanks rows 1 to 24");
        shared.bottomBlank = true;
        break;
      }
      case PrintText: {
        const std::size_t length = Next() % 200;
        std::string text;
        while (text.size() < length && at < bytes.size()) text += static_cast<char>(Next());
        console.PrintText(text, length % 2 == 0);
        break;
      }
      case ReadLine: {
        const std::string line = console.ReadLine();
        Require(line.size() <= maxLineLength, "ReadLine returns at most 255 characters");
        Require(line.find('\r') == std::string::npos, "the Enter that ends a line is not part of it");
        break;
      }
      case PollKey: {
        // Polled until a key comes, so that when the key is pressed does not change what follows.
        std::string key;
        while ((key = console.PollKey()).empty()) {
        }
        Require(key.size() == 1 || (key.size() == 2 && key[0] == '\0'),
                "PollKey returns one character, or 0 and a scan code");
        Require(key.size() != 1 || key[0] != '\0', "a character key is never 0");
        break;
      }
      case WaitForKeyPress: WaitForKey(console); break;
      case EndProgram: console.EndProgram();
      default: break;
    }
  }

  std::span<const std::uint8_t> bytes;
  Shared& shared;
  std::size_t at = 0;
};

// The key byte that makes the bytes after it one piece of text (past the bytes MapKey gives a meaning).
constexpr std::uint8_t textByte = pauseByte + 1;

}  // namespace
}  // namespace hollowmerle::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hollowmerle;
  using namespace hollowmerle::fuzz;
  if (size == 0) return 0;
  const std::size_t scriptLength = std::min<std::size_t>(data[0], size - 1);
  const std::span<const std::uint8_t> script(data + 1, scriptLength);
  const std::span<const std::uint8_t> keys(data + 1 + scriptLength, size - 1 - scriptLength);

  Shared shared;
  HeadlessConsole headless([&](Console& console) { Script(script, shared).Play(console); });
  Console& console = headless.Driven();
  ConsoleView view;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint8_t byte = keys[i];
    Require(headless.Settle(), "the game waits for a key or ends");
    if (headless.Finished()) break;
    std::uint64_t seen = 0;
    console.Snapshot(seen, view);
    RequireCursorInside(view.cursorRow, view.cursorColumn);
    const int current = shared.current;
    Require(view.cursorShown == (current == ReadLine), "the cursor shows exactly while a line is read");
    if (current == EndProgram) {
      Require(RowShows(view.cells, screenRows - 1, Console::endPrompt), "EndProgram writes row 25");
    } else {
      Require(RowIsBlank(view.cells, screenRows - 1) == shared.bottomBlank, "row 25 keeps what the last clear left");
    }
    if (byte == textByte) {
      // The bytes after it, up to eight, as one piece of text: a paste.
      std::vector<Key> text;
      while (text.size() < 8 && i + 1 < keys.size()) text.push_back(MapKey(keys[++i]).key);
      console.PressText(text);
    } else {
      Feed(console, MapKey(byte));
    }
  }
  return 0;
}
