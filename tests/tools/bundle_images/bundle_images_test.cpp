// The bundle's picture table: it parses, every row draws at its size, the
// build put every picture into the bundle, and every image name the
// screens ask for is in it.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/bundle.h"
#include "platform/ui/image.h"
#include "tools/bundle_images/image_table.h"

namespace {

namespace fs = std::filesystem;
using namespace qvt::bundle_images;

// Loads resources/images.table from the source tree. Failures are recorded with EXPECT, which does
// not abort, so callers still get a vector: empty when the load failed.
std::vector<ImageSpec> Table() {
  std::vector<std::string> errors;
  auto specs = LoadImageTable(fs::path(QVT_SOURCE_DIR) / "resources" / "images.table", &errors);
  EXPECT_TRUE(specs);
  EXPECT_THAT(errors, ::testing::IsEmpty());
  return specs ? *specs : std::vector<ImageSpec>{};
}

TEST(BundleImages, EveryRowDrawsAtItsSizeAndIsInTheBuiltBundle) {
  const auto specs = Table();
  // Requiring more than 300 rows catches a table that loads but yields almost nothing.
  ASSERT_GT(specs.size(), 300u);
  // The bundle is read from the build folder, where the build wrote the drawn pictures.
  const qvt::Bundle bundle(fs::path(QVT_BINARY_DIR) / "resources");
  for (const ImageSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    // Each row is checked as a 1x file and an @2x file. For example, a 320x64 row must give 320x64
    // and 640x128 pixels.
    for (const auto& [suffix, scale] : {std::pair{"", 1}, {"@2x", 2}}) {
      const auto path = bundle.PathForResource(spec.name + suffix + ".png");
      ASSERT_TRUE(path) << "not in the bundle";
      const auto picture = qvt::LoadImageFile(*path);
      ASSERT_TRUE(picture);
      // lround turns a fractional point size times the scale into a whole pixel count.
      EXPECT_EQ(picture->width, std::lround(spec.size.width * scale));
      EXPECT_EQ(picture->height, std::lround(spec.size.height * scale));
      // Something is drawn.
      bool ink = false;
      // Reads every fourth byte starting at index 3, the fourth channel of each 4-byte pixel, and
      // stops at the first nonzero one.
      for (size_t i = 3; i < picture->pixels.size() && !ink; i += 4) ink = picture->pixels[i] > 0;
      EXPECT_TRUE(ink);
    }
  }
  // Named pictures have their size in points, from the sharper copy.
  const qvt::ui::Image bar = qvt::ui::Image::Named("index_top_bg");
  EXPECT_EQ(bar.size(), (qvt::ui::Size{320, 64}));
  // Named is expected to report its size in points with a scale of 2, so the size equals the 2x
  // file's pixels divided by 2.
  EXPECT_EQ(bar.scale(), 2);
  // The same row draws the same pixels.
  EXPECT_EQ(DrawImage(specs.front(), 2).pixels, DrawImage(specs.front(), 2).pixels);
}

TEST(BundleImages, MalformedRowsAreRefusedWithTheirLine) {
  struct Case {
    const char* row;
    const char* error;
  };
  const Case cases[] = {
      {"a | 10 | fill | #FFFFFF", "line 2: bad size \"10\" of a"},
      {"a | 0x10 | fill | #FFFFFF", "line 2: bad size \"0x10\" of a"},
      {"a | 10x10 | blob | #FFFFFF", "line 2: unknown shape \"blob\" of a"},
      {"a | 10x10 | fill | white", "line 2: bad colour of a"},
      {"a | 10x10 | fill | #FFF", "line 2: bad colour of a"},
      {"a | 10x10 | glyph | #FFFFFF | - | :unicorn", "line 2: unknown pictogram \":unicorn\" of a"},
      {"../a | 10x10 | fill | #FFFFFF", "line 2: bad name \"../a\""},
      {"x | 10x10 | fill | #000000", "line 2: x is named twice"},
      {"a", "line 2: expected: name | size | shape | colour | ink | label"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    const auto specs = ParseImageTable(std::string("x | 5x5 | fill | #000000\n") + c.row + "\n", &errors);
    EXPECT_THAT(errors, ::testing::ElementsAre(c.error)) << c.row;
    EXPECT_EQ(specs.size(), 1u) << c.row;
  }
  std::vector<std::string> errors;
  // The comment and blank lines are expected to be skipped with no error. A name with non-ASCII
  // characters and a space is kept as written, and the label keeps its slash.
  const auto specs = ParseImageTable("# note\n\n新功能 1 | 320x480 | photo | #3FA2E8 | #124A80 | Guide 1/4\n", &errors);
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_THAT(errors, ::testing::IsEmpty());
  EXPECT_EQ(specs[0].name, "新功能 1");
  EXPECT_EQ(specs[0].label, "Guide 1/4");
  // TableName strips the .png extension so a file name compares with the table's bare names.
  EXPECT_EQ(TableName("cloth_image_normal.png"), "cloth_image_normal");
}

// The image names the screens' sources ask for by a literal name.
std::set<std::string> NamesAskedFor() {
  std::set<std::string> names;
  const fs::path app = fs::path(QVT_SOURCE_DIR) / "app";
  // With no app folder the set is empty and the test below passes with nothing to check.
  if (!fs::exists(app)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(app)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Each of the three call spellings is searched through the whole file. The name starts right
    // after the spelling's opening quote.
    for (const std::string call : {"Image::Named(\"", "SetImageNamed(\"", "ImageNamed(\""}) {
      // Resuming one past each hit finds every occurrence of the call in turn.
      for (size_t at = s.find(call); at != std::string::npos; at = s.find(call, at + 1)) {
        const size_t from = at + call.size();
        const size_t to = s.find('"', from);
        // A literal followed by " +" is the prefix of a computed name.
        if (to != std::string::npos && s.compare(to + 1, 2, " +") != 0) names.insert(s.substr(from, to - from));
      }
    }
  }
  return names;
}

TEST(BundleImages, EveryImageNameTheScreensAskForIsInTheTable) {
  std::set<std::string> table;
  for (const ImageSpec& spec : Table()) table.insert(spec.name);
  std::vector<std::string> missing;
  for (const std::string& name : NamesAskedFor()) {
    // A name asked for with an extension, such as cloth_image_normal.png, is looked up by its bare
    // table name.
    if (!table.count(TableName(name))) missing.push_back(name);
  }
  std::string list;
  for (const auto& m : missing) list += "\n  " + m;
  // All missing names are listed in one failure message rather than stopping at the first.
  EXPECT_TRUE(missing.empty()) << "image names the screens ask for that resources/images.table lacks:" << list;
}

// At run time a name with no picture stays an empty image and is noted.
TEST(BundleImages, ANameWithoutAPictureIsNoted) {
  // The missing-name list is shared by all Image users. Clearing it before and after keeps other
  // tests' names out of this check, and this test's name out of theirs.
  qvt::ui::Image::ClearMissingNames();
  // A name with no picture gives an image that converts to false.
  EXPECT_FALSE(qvt::ui::Image::Named("no_such_picture_here"));
  EXPECT_THAT(qvt::ui::Image::MissingNames(), ::testing::ElementsAre("no_such_picture_here"));
  qvt::ui::Image::ClearMissingNames();
}

}  // namespace
