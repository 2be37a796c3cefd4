// The window's scale on a HiDPI desktop: Xft.dpi from the X resources, then GDK_SCALE, then 1;
// and never more than the screen has room for.
#include <gtest/gtest.h>

#include "window/x11_desktop.h"

namespace hollowmerle {
namespace {

struct DpiCase {
  const char* name;
  const char* resources;
  const char* gdkScale;
  int scale;
};

void PrintTo(const DpiCase& c, std::ostream* out) { *out << c.name; }

class Desktop : public testing::TestWithParam<DpiCase> {};

TEST_P(Desktop, Scale) { EXPECT_EQ(DesktopScale(GetParam().resources, GetParam().gdkScale), GetParam().scale); }

INSTANTIATE_TEST_SUITE_P(
    Resources, Desktop,
    testing::Values(
        DpiCase{"Nothing", nullptr, nullptr, 1}, DpiCase{"Dpi96", "Xft.dpi:\t96\n", nullptr, 1},
        DpiCase{"Dpi192", "Xft.dpi:\t192\n", nullptr, 2}, DpiCase{"Dpi120RoundsDown", "Xft.dpi:\t120\n", nullptr, 1},
        DpiCase{"Dpi144RoundsUp", "Xft.dpi:\t144\n", nullptr, 2}, DpiCase{"Fraction", "Xft.dpi: 191.5\n", nullptr, 2},
        DpiCase{"AmongOthers", "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t288\nXft.hinting:\t1\n", nullptr, 3},
        DpiCase{"LastLineWithoutNewline", "Xft.rgba:\trgb\nXft.dpi:\t192", nullptr, 2},
        DpiCase{"OtherResourceEndingInDpi", "Foo.Xft.dpi:\t192\n", nullptr, 1},
        DpiCase{"DpiBeatsGdkScale", "Xft.dpi:\t96\n", "2", 1},
        DpiCase{"GdkScaleWithoutDpi", "Xft.antialias:\t1\n", "2", 2}, DpiCase{"GdkScaleAlone", nullptr, "3", 3},
        DpiCase{"GdkScaleZero", nullptr, "0", 1}, DpiCase{"GdkScaleNotANumber", nullptr, "2.5", 1},
        DpiCase{"BadDpiFallsBack", "Xft.dpi:\tx\n", "2", 2},
        DpiCase{"HugeDpiIsCapped", "Xft.dpi:\t9600\n", nullptr, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleThatFits, NeverMoreThanTheScreenHolds) {
  EXPECT_EQ(ScaleThatFits(2, 1920, 1080), 2);
  EXPECT_EQ(ScaleThatFits(3, 1920, 1080), 2);
  EXPECT_EQ(ScaleThatFits(2, 1024, 768), 1);
  EXPECT_EQ(ScaleThatFits(1, 800, 600), 1);
  EXPECT_EQ(ScaleThatFits(2, 600, 300), 1);  // a screen smaller than the picture still gets 1x
  EXPECT_EQ(ScaleThatFits(2, 0, 0), 2);      // a driver that does not say
}

}  // namespace
}  // namespace hollowmerle
