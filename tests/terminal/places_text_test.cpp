// What the man pages, the package's description and the AppStream metainfo tell a player before
// the game starts: as many places to visit as the cave has, and the way out beyond them.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "cave/locations.h"
#include "tests/terminal/files.h"

namespace hollowmerle {
namespace {

using test::ReadFile;

class PlacesText : public ::testing::TestWithParam<const char*> {};

TEST_P(PlacesText, CountsThePlacesAPlayerCanVisit) {
  const std::string text = ReadFile(std::string(PACKAGING_DIR "/") + GetParam());
  ASSERT_FALSE(text.empty()) << GetParam();
  // The places with a description; the one past them is the way out, where the game ends.
  const std::string places = std::to_string(Locations().size()) + " places";
  EXPECT_NE(text.find(places), std::string::npos) << GetParam() << " does not say " << places;
  EXPECT_NE(text.find("thirtieth"), std::string::npos) << GetParam() << " does not name the way out";
  EXPECT_EQ(text.find("thirty places"), std::string::npos) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Packaging, PlacesText,
                         ::testing::Values("hollowmerle.6.in", "hollowmerle-term.6.in", "CMakeLists.txt",
                                           "metainfo.xml.in"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace hollowmerle
