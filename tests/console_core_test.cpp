// The console's core: wrapping, scrolling, the line editor, the key queue and the end of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "headless/headless.h"
#include "tests/polling_waiter.h"

namespace hollowmerle {
namespace {

// One run of prints on a fresh screen and what it must leave behind. Cursor positions count from
// 0, so 79 is column 80, while the failure messages count rows from 1. Rows beyond those listed
// are not compared. The name becomes part of the test's name, so it must be unique in its suite
// and hold only letters, digits and underscores.
struct PrintCase {
  std::string name;
  std::vector<std::pair<std::string, bool>> prints;  // text, endLine
  std::vector<std::string> rows;                     // the first rows expected, trailing spaces removed
  int cursorRow;
  int cursorColumn;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace. A
// failing case is then reported by its name instead of a dump of its bytes.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintTest, RowsAndCursor) {
  const PrintCase& c = GetParam();
  Screen screen;
  for (const auto& [text, endLine] : c.prints) screen.Print(text, endLine);
  for (std::size_t row = 0; row < c.rows.size(); ++row) {
    EXPECT_EQ(screen.RowText(static_cast<int>(row)), c.rows[row]) << "row " << row + 1;
  }
  EXPECT_EQ(screen.CursorRow(), c.cursorRow);
  EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
}

// Exactly one screen row, the length at which a wrap becomes pending instead of happening at once.
const std::string full(80, '#');

// These cases fix the delayed wrap: after 80 characters the cursor stays at row 0, column 79, and
// only the next character moves to row 1. An empty print is no character, so the wrap stays
// pending. Ending the line uses the wrap up: 80 characters, ended, then "x" gives rows 0 and 1,
// with no blank row between them.
INSTANTIATE_TEST_SUITE_P(
    Wrap, PrintTest,
    ::testing::Values(
        PrintCase{"ShortLineEnded", {{"abc", true}, {"d", false}}, {"abc", "d"}, 1, 1},
        PrintCase{"ExactRowLeavesCursorInColumn80", {{full, false}}, {full, ""}, 0, 79},
        PrintCase{"NextOutputAfterExactRowStartsNewRow", {{full, false}, {"x", false}}, {full, "x"}, 1, 1},
        PrintCase{"EmptyOutputKeepsThePendingWrap", {{full, false}, {"", false}, {"x", false}}, {full, "x"}, 1, 1},
        PrintCase{"ExactRowEndedTakesOneRowOnly", {{full, true}, {"x", false}}, {full, "x"}, 1, 1},
        PrintCase{"CharacterAfterColumn80Wraps", {{full + "yz", false}}, {full, "yz"}, 1, 2},
        PrintCase{"EmptyLineEnded", {{"", true}, {"", true}, {"a", false}}, {"", "", "a"}, 2, 1}),
    [](const auto& info) { return info.param.name; });

// Prints `count` numbered lines, each ended.
void PrintNumbered(Screen& screen, int count) {
  // Numbering from 1 makes "line n" stand in row n until the first scroll. After 23 lines the
  // cursor waits at the start of row 24 and nothing has moved yet.
  for (int i = 1; i <= count; ++i) screen.Print("line " + std::to_string(i), true);
}

TEST(Scroll, EndingRow24ScrollsRows1To24) {
  Screen screen;
  PrintNumbered(screen, 23);
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.RowText(0), "line 1");
  screen.Print("line 24", true);
  EXPECT_EQ(screen.RowText(0), "line 2");
  EXPECT_EQ(screen.RowText(22), "line 24");
  EXPECT_EQ(screen.RowText(23), "");
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

// Here the scroll comes from a wrap, not from an ended line. The 80 characters fill index 23 and
// leave the wrap pending; the "x" then needs a row below, so the full row moves up to index 22 and
// "x" takes index 23.
TEST(Scroll, WrapBelowRow24Scrolls) {
  Screen screen;
  PrintNumbered(screen, 23);
  screen.Print(full + "x", false);
  EXPECT_EQ(screen.RowText(22), full);
  EXPECT_EQ(screen.RowText(23), "x");
  EXPECT_EQ(screen.RowText(0), "line 2");
}

TEST(Scroll, Row25NeverScrollsAndNewRowsTakeTheCurrentColours) {
  Screen screen;
  screen.SetColor(0, 2);
  screen.WriteBottomRow("bottom");
  screen.SetColor(14, 1);
  // 23 lines fit and the other 77 scroll once each, which gives row 25 many chances to be dragged
  // along.
  PrintNumbered(screen, 100);
  EXPECT_EQ(screen.RowText(24), "bottom");
  EXPECT_EQ(screen.At(24, 0).background, 2);
  EXPECT_EQ(screen.RowText(22), "line 100");
  // No line is long enough to reach column 80, so this cell can only have its colours from the
  // scroll that made the row.
  EXPECT_EQ(screen.At(23, 79), (Cell{' ', 14, 1}));
}

TEST(Screen, ClearFillsEveryRowInTheCurrentColoursAndHomesTheCursor) {
  Screen screen;
  screen.Print("text", false);
  screen.SetColor(0, 2);
  screen.Clear();
  for (const Cell& cell : screen.CellsView()) ASSERT_EQ(cell, (Cell{' ', 0, 2}));
  EXPECT_EQ(screen.CursorRow(), 0);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

// Output that leaves the screen in some state, then a clear: the next character goes to row 1,
// column 1 whatever came before, a wrap pending after column 80 included.
struct ClearCase {
  std::string name;
  std::vector<std::pair<std::string, bool>> prints;  // text, endLine
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearTest : public ::testing::TestWithParam<ClearCase> {};

// The "x" is a probe for what the clear left over. Were a wrap still pending, it would go to row 2
// instead of row 1, even though the screen looked blank.
TEST_P(ClearTest, NextCharacterGoesToRow1Column1) {
  const ClearCase& c = GetParam();
  HeadlessConsole run([&](Console& console) {
    for (const auto& [text, endLine] : c.prints) console.PrintText(text, endLine);
    console.ClearScreen();
    console.PrintText("x", false);
    WaitForKey(console);
  });
  const Screen screen = run.SettledScreen();
  EXPECT_EQ(screen.RowText(0), "x");
  for (int row = 1; row < screenRows; ++row) EXPECT_EQ(screen.RowText(row), "") << "row " << row + 1;
  EXPECT_EQ(screen.CursorRow(), 0);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// Three of the cases end with a wrap pending in a different place. 23 * 80 characters fill rows 1
// to 23, and the full row after them ends in the last cell of row 24, where the next character
// would also scroll. The prompt's 2 characters and 158 more make 160, two exact rows.
INSTANTIATE_TEST_SUITE_P(
    AfterOutput, ClearTest,
    ::testing::Values(ClearCase{"TextEndingInColumn80", {{full, false}}},
                      ClearCase{"TextEndingInColumn80OfRow24", {{std::string(23 * 80, 'y'), false}, {full, false}}},
                      ClearCase{"WrappedTextEndingInColumn80", {{"> ", false}, {std::string(158, 'a'), false}}},
                      ClearCase{"EndedLines", {{"a", true}, {"b", true}}}),
    [](const auto& info) { return info.param.name; });

// SetColor chooses the colours of what comes later; what stands on the screen keeps its own.
TEST(ConsoleColor, SetColorChangesNoCellAndKeepsTheCursor) {
  HeadlessConsole run([](Console& console) {
    console.PrintText("kept", false);
    console.SetColor(14, 1);
    console.PrintText("!", false);
    WaitForKey(console);
  });
  const Screen screen = run.SettledScreen();
  EXPECT_EQ(screen.RowText(0), "kept!");
  // The first cell was printed before the change and keeps 7 on 0, the "!" was printed after it
  // and takes 14 on 1. The untouched row below shows that choosing colours fills nothing.
  EXPECT_EQ(screen.At(0, 0), (Cell{'k', 7, 0}));
  EXPECT_EQ(screen.At(0, 4), (Cell{'!', 14, 1}));
  EXPECT_EQ(screen.At(1, 0), (Cell{' ', 7, 0}));
  EXPECT_EQ(screen.CursorColumn(), 5);
}

TEST(Screen, StartsBlankLightGreyOnBlack) {
  const Screen screen;
  for (const Cell& cell : screen.CellsView()) ASSERT_EQ(cell, (Cell{' ', 7, 0}));
}

// A line typed after a prompt, with the line kept by the editor and the screen checked side by
// side, since the two can drift apart on tabs, wraps and backspaces. An empty list of rows leaves
// only the line and the cursor to be checked.
struct EditCase {
  std::string name;
  std::string prompt;  // printed before the line is read
  std::string keys;    // each byte one key
  std::string line;    // the line as returned
  std::vector<std::string> rows;
  int cursorRow;
  int cursorColumn;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTest, LineScreenAndCursor) {
  const EditCase& c = GetParam();
  Screen screen;
  screen.Print(c.prompt, false);
  LineEditor editor;
  // Feed returns true when a key ends the line, so no case may contain Enter. The cast keeps bytes
  // above 127 from turning negative where char is signed.
  for (char key : c.keys) ASSERT_FALSE(editor.Feed(Key::Char(static_cast<std::uint8_t>(key)), screen));
  EXPECT_EQ(editor.Line(), c.line);
  for (std::size_t row = 0; row < c.rows.size(); ++row) {
    EXPECT_EQ(screen.RowText(static_cast<int>(row)), c.rows[row]) << "row " << row + 1;
  }
  EXPECT_EQ(screen.CursorRow(), c.cursorRow);
  EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
}

// With the two characters of the prompt this fills a row exactly.
const std::string a78(78, 'a');
// Five short of the cap of 255, so a tab, which would go on to 256, has to be cut short.
const std::string a250(250, 'a');

// Tab stops count from the start of the line, not of the screen row: "ab" and a tab make 8
// characters, and the prompt puts the cursor at 10. From 250 a tab adds only 5 spaces, and the
// second tab and the "b" add nothing; 255 is 3 * 80 + 15, hence row 3, column 15. Backspace stops
// at the start of the line, so the prompt stays. After 78 characters and "xy", two backspaces rest
// at the start of row 1; a third goes back to column 79 of row 0 and erases there.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    ::testing::Values(
        EditCase{"Plain", "> ", "look", "look", {"> look"}, 0, 6},
        EditCase{"TabToNextMultipleOf8", "> ", "ab\t", "ab      ", {"> ab"}, 0, 10},
        EditCase{"TabAtMultipleOf8AddsEight", "> ", "\t\t", std::string(16, ' '), {">"}, 0, 18},
        EditCase{"Backspace", "> ", "nx\b", "n", {"> n"}, 0, 3},
        EditCase{"BackspaceOnEmptyLineKeepsThePrompt", "> ", "\b\b", "", {">"}, 0, 2},
        EditCase{"IgnoredCodes", "> ", "\a\n\v\f\x1c\x1d\x1e\x1f", "", {">"}, 0, 2},
        EditCase{"EscapeAndOtherControlsAppended", "> ", "\x1b\x01", "\x1b\x01", {"> \x1b\x01"}, 0, 4},
        EditCase{"CapAt255",
                 "",
                 std::string(300, 'a'),
                 std::string(255, 'a'),
                 {std::string(80, 'a'), std::string(80, 'a'), std::string(80, 'a'), std::string(15, 'a')},
                 3,
                 15},
        EditCase{"TabStopsAtTheCap", "", a250 + "\t\tb", a250 + "     ", {}, 3, 15},
        EditCase{"TypedRowEndsInColumn80", "> ", a78, a78, {"> " + a78, ""}, 0, 79},
        EditCase{
            "BackspaceAfterFullRow", "> ", a78 + "\b", std::string(77, 'a'), {"> " + std::string(77, 'a'), ""}, 0, 79},
        EditCase{"BackspaceAcrossWrappedRow",
                 "> ",
                 a78 + "xy\b\b\bz",
                 std::string(77, 'a') + "z",
                 {"> " + std::string(77, 'a') + "z", ""},
                 0,
                 79},
        EditCase{"BackspaceToTheWrappedRowStart", "> ", a78 + "xy\b\b", a78, {"> " + a78, ""}, 1, 0}),
    [](const auto& info) { return info.param.name; });

// Enter is the key for which Feed returns true. It moves the cursor to a new row but is not part
// of the line, so callers need not strip it.
TEST(LineEditor, EnterEndsTheLineAndTheRow) {
  Screen screen;
  screen.Print("> ", false);
  LineEditor editor;
  EXPECT_FALSE(editor.Feed(Key::Char('n'), screen));
  EXPECT_TRUE(editor.Feed(Key::Char('\r'), screen));
  EXPECT_EQ(editor.Line(), "n");
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 0);
}

// An extended key's code can equal a character's: the up arrow's is 72, which is also "H". The
// editor must look at the kind of key before its code, or arrows would type letters.
TEST(LineEditor, ExtendedKeysAddNothing) {
  Screen screen;
  LineEditor editor;
  for (std::uint8_t code : {scan::up, scan::left, scan::del, scan::f1, scan::f12}) {
    EXPECT_FALSE(editor.Feed(Key::Extended(code), screen));
  }
  EXPECT_EQ(editor.Line(), "");
  EXPECT_EQ(screen.RowText(0), "");
}

TEST(LineEditor, BackspaceOnBottomRowAfterScroll) {
  Screen screen;
  for (int i = 0; i < 30; ++i) screen.Print("x", true);
  screen.Print("> ", false);
  LineEditor editor;
  // The prompt and 78 characters fill row 24, and "b" wraps and scrolls, so the row with the
  // prompt moves from index 23 to 22. The three backspaces remove "c", "b" and the last "a", which
  // now lies one row higher than where it was typed. A row remembered from before the scroll would
  // erase in the wrong place.
  for (char key : a78 + "bc\b\b\b") editor.Feed(Key::Char(static_cast<std::uint8_t>(key)), screen);
  EXPECT_EQ(editor.Line(), std::string(77, 'a'));
  EXPECT_EQ(screen.RowText(22), "> " + std::string(77, 'a'));
  EXPECT_EQ(screen.RowText(23), "");
  EXPECT_EQ(screen.CursorRow(), 22);
  EXPECT_EQ(screen.CursorColumn(), 79);
}

// Alt and a character, as every front end reports it: the PC console's extended key by the key's place.
TEST(AltKey, IsTheExtendedKeyOfTheKeysPlaceForALetterOrADigit) {
  // The letters are mostly the ends of the three keyboard rows: codes run along a row, not through
  // the alphabet. Case makes no difference, as "N" shows. The digits run from "1" at 120 to "9" at
  // 128, with "0" after "9" at 129. Other characters give no key at all.
  const std::pair<char, std::optional<Key>> cases[] = {
      {'q', Key::Extended(16)},  {'p', Key::Extended(25)},  {'a', Key::Extended(30)}, {'l', Key::Extended(38)},
      {'z', Key::Extended(44)},  {'m', Key::Extended(50)},  {'N', Key::Extended(49)}, {'1', Key::Extended(120)},
      {'9', Key::Extended(128)}, {'0', Key::Extended(129)}, {'!', std::nullopt},      {' ', std::nullopt},
      {'\0', std::nullopt},
  };
  for (const auto& [c, key] : cases) EXPECT_EQ(AltKeyOf(c), key) << c;
}

// Push reports whether the key was taken. Of the 20 keys "a" to "o" go in, and "p" to "t" are
// refused without pushing out older ones. Pop on an empty queue gives an empty optional.
TEST(KeyQueue, HoldsFifteenKeysOldestFirstAndDropsTheRest) {
  KeyQueue queue;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(queue.Push({Key::Char(static_cast<std::uint8_t>('a' + i))}), i < 15);
  EXPECT_EQ(queue.Size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(queue.Pop()->key, Key::Char(static_cast<std::uint8_t>('a' + i)));
  EXPECT_FALSE(queue.Pop().has_value());
}

// One text operation on one input.
struct TextCase {
  std::string name;
  std::string (*operation)(std::string_view);
  std::string text;
  std::string result;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, Result) { EXPECT_EQ(GetParam().operation(GetParam().text), GetParam().result); }

// The characters "`", "{", "@" and "[" stand directly beside the letter ranges in ASCII, so a
// bound off by one would change them. Bytes above 127 pass through unchanged. The trims remove
// spaces only, and a tab stops them: in "\tn \t" the space before the last tab stays.
INSTANTIATE_TEST_SUITE_P(Operations, TextTest,
                         ::testing::Values(TextCase{"ToUpperMapsAAndZ", ToUpper, "az", "AZ"},
                                           TextCase{"ToUpperLeavesTheNeighboursOfAToZ", ToUpper, "`{@[", "`{@["},
                                           TextCase{"ToUpperLeavesOtherBytes", ToUpper, "look Around, n\x82\x81!",
                                                    "LOOK AROUND, N\x82\x81!"},
                                           TextCase{"TrimRightOfSpacesOnlyIsEmpty", TrimRight, "     ", ""},
                                           TextCase{"TrimLeftOfSpacesOnlyIsEmpty", TrimLeft, "     ", ""},
                                           TextCase{"TrimRightKeepsLeadingSpaces", TrimRight, "  n  ", "  n"},
                                           TextCase{"TrimLeftKeepsTrailingSpaces", TrimLeft, "  n  ", "n  "},
                                           TextCase{"TrimRightLeavesTabs", TrimRight, "\tn \t", "\tn \t"},
                                           TextCase{"TrimLeftLeavesTabs", TrimLeft, "\tn \t", "\tn \t"}),
                         [](const auto& info) { return info.param.name; });

TEST(Console, PollKeyGivesCharactersAndTwoCharacterKeys) {
  Console console;
  PollingWaiter waiter;
  console.SetKeyWaiter(&waiter);
  EXPECT_EQ(console.PollKey(), "");
  console.PressKey(Key::Char(130));
  console.PressKey(Key::Extended(scan::up));
  EXPECT_EQ(console.PollKey(), "\x82");
  // An extended key comes as two characters, a zero and the scan code. The string is built from a
  // list because a plain literal would end at the zero.
  EXPECT_EQ(console.PollKey(), std::string({'\0', 72}));
  EXPECT_EQ(console.PollKey(), "");
}

// The first key only ends the pause and never reaches the queue, so the poll gives "b" and not
// "a".
TEST(Console, PauseSwallowsTheKeyThatEndsIt) {
  Console console;
  console.Pause();
  console.PressKey(Key::Char('a'));
  console.PressKey(Key::Char('b'));
  EXPECT_EQ(console.PollKey(), "b");
}

TEST(Console, QueueOfABusyGameHoldsTheFirstFifteenKeysAfterThePause) {
  PollingWaiter waiter;        // the game stops at the first empty poll; it outlives the run
  std::promise<void> pressed;  // the game takes no key until all have been pressed
  std::promise<std::string> taken;
  // The future is shared so that the lambda holding it can be copied; a plain std::future can only
  // be moved.
  HeadlessConsole run([&, done = pressed.get_future().share()](Console& console) {
    done.wait();
    std::string keys;
    for (std::string key = console.PollKey(); !key.empty(); key = console.PollKey()) keys += key;
    taken.set_value(keys);
  });
  // The game is already running but still held at its wait, so the waiter is in place before the
  // first poll.
  run.Driven().SetKeyWaiter(&waiter);
  // The key after a pause only ends it; the keys after that queue until the queue is full.
  run.Driven().Pause();
  run.Driven().PressKey(Key::Char('x'));
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz"))
    run.Driven().PressKey(Key::Char(static_cast<std::uint8_t>(c)));
  // This must be read before the promise is set: from then on the game takes keys out and the
  // count falls.
  EXPECT_EQ(run.Driven().QueuedKeys(), keyQueueCapacity);
  pressed.set_value();
  auto keys = taken.get_future();
  // The wait has a limit, and a timeout leaves the test here, since get would wait for the keys
  // without end.
  ASSERT_EQ(keys.wait_for(HeadlessConsole::settleTimeout), std::future_status::ready);
  EXPECT_EQ(keys.get(), "abcdefghijklmno");
}

// A key that ends a pause while the game is held in PollKey.
class PausedPollTest : public ::testing::TestWithParam<Key> {};

TEST_P(PausedPollTest, PollKeyIsHeldUntilTheKeyWhichIsNotQueued) {
  Console console;
  PollingWaiter waiter;  // once the pause ends, the poll gives up on the empty queue
  console.SetKeyWaiter(&waiter);
  console.Pause();
  // The async policy is needed: a deferred call would start only at get, and wait_for would report
  // deferred instead of a timeout.
  auto polled = std::async(std::launch::async, [&] { return console.PollKey(); });
  EXPECT_EQ(polled.wait_for(Console::pollWait * 5), std::future_status::timeout) << "PollKey was not held";
  console.PressKey(GetParam());
  // The key ended the pause and was swallowed, so the released poll finds an empty queue and
  // returns an empty string.
  EXPECT_EQ(polled.get(), "");
  EXPECT_EQ(console.QueuedKeys(), 0u);
}

// A letter, Enter, a space and an extended key: whatever its kind, the key is swallowed.
INSTANTIATE_TEST_SUITE_P(Keys, PausedPollTest,
                         ::testing::Values(Key::Char('a'), Key::Char('\r'), Key::Char(' '), Key::Extended(scan::up)));

// Colours for the end of a run, others than the game's too.
class EndProgramColours : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(EndProgramColours, BlankTheWholeOfRow25) {
  const int foreground = GetParam().first;
  const int background = GetParam().second;
  HeadlessConsole run([&](Console& console) {
    console.SetColor(foreground, background);
    console.ClearScreen();
    console.PrintText("kept", true);
    console.EndProgram();
  });
  // The screen is taken while EndProgram waits for its key, with the prompt standing in row 25.
  const Screen screen = run.SettledScreen();
  const std::string prompt(Console::endPrompt);
  for (int column = 0; column < screenColumns; ++column) {
    // Beyond the prompt's end each cell must be a space in the same two colours, up to column 80.
    const std::uint8_t character = column < int(prompt.size()) ? static_cast<std::uint8_t>(prompt[column]) : ' ';
    ASSERT_EQ(screen.At(24, column), (Cell{character, std::uint8_t(foreground), std::uint8_t(background)}))
        << "row 25, column " << column + 1;
  }
  EXPECT_EQ(screen.RowText(0), "kept");
}

INSTANTIATE_TEST_SUITE_P(Colours, EndProgramColours,
                         ::testing::Values(std::pair{0, 2}, std::pair{14, 1}, std::pair{15, 4}, std::pair{7, 0}));

TEST(Screen, WriteBottomRowBlanksWhatRow25HeldBefore) {
  Screen screen;
  // A full row of "#" comes first, so anything the shorter text fails to overwrite shows up after
  // "short".
  screen.WriteBottomRow(full);
  screen.SetColor(14, 1);
  screen.WriteBottomRow("short");
  EXPECT_EQ(screen.RowText(24), "short");
  for (int column = 0; column < screenColumns; ++column) {
    EXPECT_EQ(screen.At(24, column).background, 1) << "column " << column + 1;
  }
}

TEST(Console, EndProgramKeepsRowsDiscardsPendingKeysAndWaitsForANewOne) {
  std::promise<void> keysQueued;  // the game reads only once all three keys wait in the queue
  HeadlessConsole run([&, queued = keysQueued.get_future().share()](Console& console) {
    console.SetColor(0, 2);
    console.ClearScreen();
    console.PrintText("kept", true);
    console.PrintText("> ", false);
    // Without this wait the game could reach the end before "z" was pressed. "z" would then count
    // as the new key and finish the run, and the result would depend on timing.
    queued.wait();
    console.ReadLine();
    console.EndProgram();
  });
  run.Driven().PressKey(Key::Char('q'));
  run.Driven().PressKey(Key::Char('\r'));
  run.Driven().PressKey(Key::Char('z'));  // pending when the end comes, and thrown away
  keysQueued.set_value();
  ASSERT_TRUE(run.Settle());
  const Screen screen = run.SettledScreen();
  EXPECT_EQ(screen.RowText(0), "kept");
  EXPECT_EQ(screen.RowText(1), "> q");
  EXPECT_EQ(screen.RowText(24), Console::endPrompt);
  EXPECT_EQ(screen.At(24, 79), (Cell{' ', 0, 2}));
  // "z" was in the queue when the end came, yet the run still waits: only a key pressed from now
  // on ends it.
  EXPECT_FALSE(run.Finished());
  run.Press(Key::Char(' '));
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
}

// The typed text has no Enter, so ReadLine is still waiting when Close comes. The run then
// finishes without going back into the game's code, and the line after ReadLine never executes. A
// game cannot count on doing anything after a read.
TEST(Console, CloseEndsAGameInsideReadLine) {
  bool returned = false;
  HeadlessConsole run([&](Console& console) {
    console.ReadLine();
    returned = true;
  });
  run.Type("half a li");
  ASSERT_TRUE(run.Settle());
  run.Driven().Close();
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
  EXPECT_FALSE(returned);
}

TEST(Console, CursorShowsOnlyWhileReadLineWaits) {
  HeadlessConsole run([](Console& console) {
    console.ReadLine();
    WaitForKey(console);
  });
  ConsoleView view;
  std::uint64_t version = 0;
  ASSERT_TRUE(run.Settle());
  run.Driven().Snapshot(version, view);
  EXPECT_TRUE(view.cursorShown);
  // Enter moves the game from ReadLine to WaitForKey. It waits for the player in both, but only
  // the first shows the cursor.
  run.Press(Key::Char('\r'));
  ASSERT_TRUE(run.Settle());
  run.Driven().Snapshot(version, view);
  EXPECT_FALSE(view.cursorShown);
}

TEST(Console, GameHeldByAPauseWaitsForAKey) {
  // The pause comes while the game polls; however long the player then takes (the sleep stands
  // for that), a driver must still see it waiting for the key that ends the pause.
  std::string polled;
  HeadlessConsole run([&](Console& console) {
    WaitForKey(console);
    polled = console.ReadLine();
  });
  ASSERT_TRUE(run.Settle());
  // Settling first makes sure the game is already waiting for a key when the pause arrives.
  run.Driven().Pause();
  std::this_thread::sleep_for(Console::pollWait * 2);
  EXPECT_TRUE(run.Settle(std::chrono::milliseconds(1000)));
  run.Press(Key::Char('p'));  // ends the pause only
  run.Press(Key::Char('k'));  // the key the title waits for
  run.Enter("ok");
  ASSERT_TRUE(run.Settle());
  EXPECT_TRUE(run.Finished());
  // Neither "p" nor "k" may reach the line. If the pause let "p" through, it would satisfy the
  // first wait and "k" would be typed into the line, giving "kok".
  EXPECT_EQ(polled, "ok");
}

}  // namespace
}  // namespace hollowmerle
