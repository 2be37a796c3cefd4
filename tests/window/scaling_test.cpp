// The picture at whole-number scales: full screen at the desktop's own resolution, the window
// resized to any size, --scale and the desktop's dots per inch, a 16-bit server, and the window
// manager's own full screen; on classic SDL 1.2 and on the compatibility layer over SDL 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness/scaled_picture.h"
#include "harness/session.h"
#include "sdl_libraries.h"
#include "tools/png_file.h"

namespace hollowmerle::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The compatibility layer stretches a picture smaller than the screen with linear filtering
// when told to; the game's full screen is the screen's own size, so nothing is stretched.
const Library compatLinear{"CompatLinear", SDL12_COMPAT_DIR, {"SDL12COMPAT_SCALE_METHOD=linear"}};

// Grabs until the picture shows at `at` and shrinks back to `reference`; fails with the last reason.
void WaitForPicture(const GameSession& session, std::string_view what, const std::function<Capture()>& grab,
                    ScaledAt at, const Capture& reference) {
  std::string why = "nothing grabbed";
  try {
    session.WaitForState(what, [&] {
      try {
        const Capture capture = grab();
        const auto picture = Downsample(capture, at, why);
        if (!picture) return false;
        why = FirstDifference(*picture, reference);
        return why.empty();
      } catch (const std::runtime_error& error) {
        why = error.what();
        return false;
      }
    });
  } catch (const std::runtime_error&) {
    FAIL() << "timed out waiting for " << what << ": " << why;
  }
}

// The window at 1x, once it shows the title.
Capture TitlePicture(GameSession& session) {
  session.WaitForRows("the title", TitleRows());
  const Capture capture = session.Grab();
  EXPECT_EQ(capture.width, pictureWidth);
  EXPECT_EQ(capture.height, pictureHeight);
  return capture;
}

struct FullScreenCase {
  const char* name;
  ScreenGeometry screen;
  ScaledAt expected;
};

void PrintTo(const FullScreenCase& c, std::ostream* out) { *out << c.name; }

class FullScreenScaleTest : public testing::TestWithParam<std::tuple<Library, FullScreenCase>> {};

// Alt+Enter shows the picture at the desktop's resolution, sharp and centred, and Alt+Enter
// again gives back the same 640x400 window.
TEST_P(FullScreenScaleTest, AltEnterScalesToTheDesktopAndBack) {
  const Library& library = std::get<0>(GetParam());
  const auto& c = std::get<1>(GetParam());
  SKIP_WITHOUT(library);
  ASSERT_EQ(ExpectedPlacement(c.screen.width, c.screen.height).scale, c.expected.scale);
  GameSession session(On(c.screen, library));
  const Capture reference = TitlePicture(session);
  const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
  EXPECT_EQ(facts.name, "Untitled");
  EXPECT_EQ(facts.instanceName, "hollowmerle");
  EXPECT_EQ(facts.className, "hollowmerle");

  session.ToggleFullScreen(true);
  WaitForPicture(
      session, "the full screen", [&] { return session.GrabScreen(); }, c.expected, reference);
  // The README shows the full screen of a 1920x1080 desktop.
  if (library.dir.empty() && c.screen.width == 1920) {
    const Capture screen = session.GrabScreen();
    WriteRgbPng(std::string(SCREENSHOT_DIR) + "/fullscreen.png", screen.pixels, screen.width, screen.height);
  }

  session.ToggleFullScreen(false);
  const WindowFacts back = FactsOf(session.Display().Connection(), session.Window());
  EXPECT_EQ(back.width, pictureWidth);
  EXPECT_EQ(back.height, pictureHeight);
  WaitForPicture(
      session, "the window again", [&] { return session.Grab(); }, {1, 0, 0}, reference);
  // No key was queued: the title still waits.
  session.WaitForRows("the title still", TitleRows());
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenScaleTest,
                         testing::Combine(testing::Values(classic, compat, compatLinear),
                                          testing::Values(FullScreenCase{"FullHD", {1920, 1080, 24}, {2, 320, 140}},
                                                          FullScreenCase{"UltraHD", {3840, 2160, 24}, {5, 320, 80}})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class StartFullScreenTest : public testing::TestWithParam<Library> {};

// --fullscreen opens at the desktop's resolution; Alt+Enter then gives the 640x400 window.
TEST_P(StartFullScreenTest, OpensInFullScreenAndAltEnterGivesTheWindow) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(On({1920, 1080, 24}, library).WithArguments({"--fullscreen"}));
  session.WaitForState("the full screen", [&] { return session.FullScreen(); });
  std::string why;
  std::optional<Capture> picture;
  session.WaitForState("the title in full screen", [&] {
    picture = Downsample(session.GrabScreen(), {2, 320, 140}, why);
    return picture && Shows(SeenScreen(*picture), TitleRows());
  });
  session.ToggleFullScreen(false);
  const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
  EXPECT_EQ(facts.width, pictureWidth);
  EXPECT_EQ(facts.height, pictureHeight);
  WaitForPicture(
      session, "the window", [&] { return session.Grab(); }, {1, 0, 0}, *picture);
}

INSTANTIATE_TEST_SUITE_P(Libraries, StartFullScreenTest, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

// The game's resident memory once its window has finished what it was doing: the X server shows a
// switch done before the window has freed the surface it left and drawn into the new one, and a
// reading taken in between is a frame buffer off (1,000 KiB at 640x400, 8,100 at 1920x1080).
long SettledResidentKiB(GameSession& session, std::string_view when) {
  session.WaitForState("the window asleep " + std::string(when), [&] { return session.WindowAsleep(); });
  return ResidentKiB(session.Game().Pid());
}

// 100 times to full screen and back: each time the window alone is left on the screen, with its
// picture, and the memory stays where it was after the first ten. Each Alt+Enter comes as soon
// as the last switch shows.
TEST(FullScreenToggleTest, HundredTogglesLeaveNoFrameAndFlatMemory) {
  GameSession session(SessionOptions::On({1920, 1080, 24}));
  const Capture reference = TitlePicture(session);
  Display* x = session.Display().Connection();
  long settled = 0;
  for (int toggle = 1; toggle <= 100; ++toggle) {
    SCOPED_TRACE("toggle " + std::to_string(toggle));
    session.ToggleFullScreen(true);
    session.ToggleFullScreen(false);
    session.WaitForState("the full screen's own window to go", [&] { return ViewableTopLevels(x).size() == 1; });
    ASSERT_EQ(ViewableTopLevels(x), std::vector<XWindow>{session.Window()});
    if (toggle == 10) settled = SettledResidentKiB(session, "after 10 toggles");
  }
  WaitForPicture(
      session, "the window after 100 toggles", [&] { return session.Grab(); }, {1, 0, 0}, reference);
  const long after = SettledResidentKiB(session, "after 100 toggles");
  RecordProperty("rss_after_10_kib", static_cast<int>(settled));
  RecordProperty("rss_after_100_kib", static_cast<int>(after));
  EXPECT_LE(after - settled, 1024) << settled << " KiB after 10 toggles, " << after << " KiB after 100";
  session.WaitForRows("the title still", TitleRows());
}

// The lines the mode counter wrote so far.
int ModesSet(const std::string& log) {
  std::ifstream in(log);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

struct Size {
  int width;
  int height;
};

// Bursts of sizes given with xdotool, as a drag gives them: the game sets the mode at most once
// a size, none once the burst is over, never changes the window's size itself, and shows the
// picture right at each final size, below 640x400 too (1x, cropped).
TEST(ResizeTest, BurstsOfSizesAreActedOnOnceAndDrawnRight) {
  const std::string log = std::filesystem::temp_directory_path() / ("hollowmerle-modes-" + std::to_string(getpid()));
  std::filesystem::remove(log);
  GameSession session(SessionOptions::On({1920, 1080, 24})
                          .WithEnvironment({"LD_PRELOAD=" MODE_COUNTER_LIBRARY, "HOLLOWMERLE_MODE_LOG=" + log}));
  const Capture reference = TitlePicture(session);
  ASSERT_EQ(ModesSet(log), 1) << "the mode counter is not loaded into the game";

  const std::vector<std::vector<Size>> bursts = {
      {{800, 500}, {1000, 700}, {1300, 850}},  // 2x at +10+25
      {{900, 600}, {700, 450}},                // 1x at +30+25
      {{1280, 800}},                           // 2x exactly
      {{600, 380}, {500, 300}},                // below 640x400: 1x, cropped
      {{640, 400}},                            // back to where it started
  };
  for (const auto& burst : bursts) {
    const Size last = burst.back();
    SCOPED_TRACE("burst ending at " + std::to_string(last.width) + "x" + std::to_string(last.height));
    const int before = ModesSet(log);
    for (const Size& size : burst) {
      const CommandResult result = RunCommand({.argv = {XDOTOOL_PROGRAM, "windowsize", std::to_string(session.Window()),
                                                        std::to_string(size.width), std::to_string(size.height)},
                                               .environment = session.Display().Environment()});
      ASSERT_EQ(result.status.Code(), 0) << result.status.Describe();
    }
    const ScaledAt at = ExpectedPlacement(last.width, last.height);
    if (last.width >= pictureWidth && last.height >= pictureHeight) {
      WaitForPicture(
          session, "the picture at the new size", [&] { return session.Grab(); }, at, reference);
    } else {
      const Capture cropped = Crop(reference, last.width, last.height);
      std::string why;
      session.WaitForState("the cropped picture", [&] {
        why = FirstDifference(session.Grab(), cropped);
        return why.empty();
      });
    }
    // Once the window sleeps with nothing due, no mode is set again without a new size.
    session.WaitForState("the window idle", [&] { return session.WindowIdle(); });
    const int acted = ModesSet(log) - before;
    EXPECT_GE(acted, 1);
    EXPECT_LE(acted, static_cast<int>(burst.size()));
    const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
    EXPECT_EQ(facts.width, last.width) << "the game resized its window itself";
    EXPECT_EQ(facts.height, last.height) << "the game resized its window itself";
  }
  session.WaitForRows("the title still", TitleRows());
  std::filesystem::remove(log);
}

class ScaleOptionTest : public testing::TestWithParam<Library> {};

// --scale N opens a window N times 640x400 whose pixels shrink back to the 1x picture.
TEST_P(ScaleOptionTest, ScaleTwoAndThreeOpenWindowsOfTheWholePicture) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On({2560, 1600, 24}, library.dir));
  const Capture reference = TitlePicture(session);
  for (int scale : {2, 3}) {
    SCOPED_TRACE("--scale " + std::to_string(scale));
    session.Game().Signal(SIGTERM);
    ASSERT_TRUE(session.WaitForExit(10s));
    session.StartGame({"--scale", std::to_string(scale)});
    const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
    EXPECT_EQ(facts.width, pictureWidth * scale);
    EXPECT_EQ(facts.height, pictureHeight * scale);
    WaitForPicture(
        session, "the scaled window", [&] { return session.Grab(); }, {scale, 0, 0}, reference);
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, ScaleOptionTest, testing::Values(classic, compat),
                         [](const auto& info) { return std::string(info.param.name); });

// Merges X resources into the server, as a desktop does at log-in.
void MergeResources(VirtualDisplay& display, const std::string& resources) {
  const std::string file =
      std::filesystem::temp_directory_path() / ("hollowmerle-resources-" + std::to_string(getpid()));
  std::ofstream(file) << resources;
  const CommandResult result =
      RunCommand({.argv = {XRDB_PROGRAM, "-merge", file}, .environment = display.Environment()});
  std::filesystem::remove(file);
  if (result.status.Code() != 0) throw std::runtime_error("xrdb failed: " + result.status.Describe());
}

struct DpiCase {
  const char* name;
  ScreenGeometry screen;
  std::string resources;
  int scale;
};

void PrintTo(const DpiCase& c, std::ostream* out) { *out << c.name; }

class DesktopScaleTest : public testing::TestWithParam<std::tuple<Library, DpiCase>> {};

// With no option the window follows Xft.dpi, rounded to a whole scale, as far as the screen has room.
TEST_P(DesktopScaleTest, TheWindowFollowsTheDesktopsDotsPerInch) {
  const Library& library = std::get<0>(GetParam());
  const auto& c = std::get<1>(GetParam());
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On(c.screen, library.dir).BeforeGame([&](VirtualDisplay& display) {
    if (!c.resources.empty()) MergeResources(display, c.resources);
  }));
  session.WaitForState("the window at its size", [&] {
    const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
    return facts.width == pictureWidth * c.scale && facts.height == pictureHeight * c.scale;
  });
  session.WaitUntil("the scaled title", [&](const SeenScreen&) {
    std::string why;
    const auto picture = Downsample(session.Grab(), {c.scale, 0, 0}, why);
    return picture && Shows(SeenScreen(*picture), TitleRows());
  });
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopScaleTest,
    testing::Combine(testing::Values(classic, compat),
                     testing::Values(DpiCase{"NoResources", {2560, 1600, 24}, "", 1},
                                     DpiCase{"Dpi96", {2560, 1600, 24}, "Xft.dpi: 96\n", 1},
                                     DpiCase{"Dpi192", {2560, 1600, 24}, "Xft.dpi: 192\n", 2},
                                     DpiCase{"Dpi144RoundsUp", {2560, 1600, 24}, "Xft.dpi:\t144\n", 2},
                                     DpiCase{"Dpi288OnAScreenWithRoomFor2", {1920, 1080, 24}, "Xft.dpi: 288\n", 2},
                                     DpiCase{"Dpi192OnASmallScreen", {1024, 768, 24}, "Xft.dpi: 192\n", 1})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

// Whether the screen shows these characters, in whatever colours.
bool SameText(const SeenScreen& screen, const Rows& expected) {
  for (int row = 1; row <= rows; ++row) {
    const std::string want = row <= static_cast<int>(expected.size()) ? expected[std::size_t(row) - 1] : "";
    if (screen.Row(row) != want) return false;
  }
  return true;
}

// On a 16-bit server the scaled picture, in a window and in full screen, holds the two colours only.
TEST_P(ScaleOptionTest, OnASixteenBitServerTheScaledPictureHoldsTwoColours) {
  const Library& library = GetParam();
  SKIP_WITHOUT(library);
  GameSession session(SessionOptions::On({1920, 1080, 16}, library.dir).WithArguments({"--scale", "2"}));
  std::string why;
  std::optional<Capture> picture;
  // The colours themselves are the server's nearest to black and green.
  session.WaitForState("the scaled title", [&] {
    picture = Downsample(session.Grab(), {2, 0, 0}, why);
    return picture && SameText(SeenScreen(*picture), TitleRows());
  });
  EXPECT_EQ(picture->Colours().size(), 2u);

  session.ToggleFullScreen(true);
  WaitForPicture(
      session, "the full screen", [&] { return session.GrabScreen(); }, {2, 320, 140}, *picture);
  EXPECT_EQ(session.GrabScreen().Colours().size(), 2u);
}

// With no window manager the keyboard focus follows the pointer; leaving full screen gives the
// focus back to the window, so keys typed at once reach the game.
TEST(NoWindowManagerTest, KeysTypedRightAfterLeavingFullScreenReachTheGame) {
  GameSession session(SessionOptions::On({1920, 1080, 24}).WithoutFocus());
  // The pointer goes over the window, the only way keys reach it without a window manager.
  ASSERT_EQ(
      RunCommand({.argv = {XDOTOOL_PROGRAM, "mousemove", "100", "100"}, .environment = session.Display().Environment()})
          .status.Code(),
      0);
  session.WaitForRows("the title", TitleRows());
  session.Keys({"space"});
  session.WaitForRows("the first turn", TurnRows(1));
  session.ToggleFullScreen(true);
  // A moment in full screen, as a player's: while SDL 1.2 moves its window into the full
  // screen's, none of the game's windows is under the pointer, and a key then goes to the root.
  std::this_thread::sleep_for(50ms);
  session.ToggleFullScreen(false);
  session.Type("abc");
  session.WaitForRows("the keys typed after leaving full screen", TurnRows(1, "abc"));
}

// A window manager's own full screen (what its key binding asks for) shows the scaled picture too.
TEST(WindowManagerTest, ItsFullScreenShowsTheScaledPicture) {
  if (std::string_view(OPENBOX_PROGRAM).empty()) GTEST_SKIP() << "openbox is not installed";
  GameSession session(SessionOptions::On({1920, 1080, 24}).WithWindowManager());
  const Capture reference = TitlePicture(session);
  const WindowFacts facts = FactsOf(session.Display().Connection(), session.Window());
  EXPECT_EQ(facts.instanceName, "hollowmerle");
  EXPECT_EQ(facts.className, "hollowmerle");
  RequestFullScreen(session.Display().Connection(), session.Window());
  WaitForPicture(
      session, "the window manager's full screen", [&] { return session.GrabScreen(); }, {2, 320, 140}, reference);
}

}  // namespace
}  // namespace hollowmerle::e2e
