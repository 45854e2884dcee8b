// Dependencies point down: the top CMakeLists.txt lists the libraries in
// order, and no file of a library may include a header of a library listed
// after its own. The check reads that list and every include of the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/core/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Violation {
  std::string file;  // relative to the root
  int line = 0;
  std::string include;
  std::string library;   // the file's
  std::string included;  // the header's
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folders of `set(QVT_LIBRARY_DIRS ...)`, in order.
std::vector<std::string> LibraryOrder(const fs::path& root) {
  const std::string text = ReadFile(root / "CMakeLists.txt");
  std::vector<std::string> order;
  const size_t start = text.find("set(QVT_LIBRARY_DIRS");
  if (start == std::string::npos) return order;
  std::istringstream body(text.substr(start + sizeof("set(QVT_LIBRARY_DIRS") - 1));
  for (std::string line; std::getline(body, line);) {
    line = line.substr(0, line.find('#'));
    const bool last = line.find(')') != std::string::npos;
    std::istringstream words(line.substr(0, line.find(')')));
    for (std::string word; words >> word;) order.push_back(word);
    if (last) break;
  }
  return order;
}

// The position in `order` of the library a path belongs to (the longest
// listed folder it lies in), or -1.
int LibraryOf(const std::vector<std::string>& order, const std::string& path) {
  int found = -1;
  size_t longest = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string& dir = order[i];
    if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/' &&
        dir.size() > longest) {
      found = static_cast<int>(i);
      longest = dir.size();
    }
  }
  return found;
}

bool IsSource(const fs::path& path) {
  static const std::vector<std::string> kEndings = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
  return std::find(kEndings.begin(), kEndings.end(), path.extension().string()) != kEndings.end();
}

std::vector<Violation> FindViolations(const fs::path& root) {
  const std::vector<std::string> order = LibraryOrder(root);
  std::vector<Violation> found;
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const std::string& dir : order) {
    if (!fs::is_directory(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string file = fs::relative(entry.path(), root).string();
      const int own = LibraryOf(order, file);
      if (own < 0 || order[static_cast<size_t>(own)] != dir) continue;  // a listed folder inside: its own turn
      std::istringstream lines(ReadFile(entry.path()));
      int number = 0;
      for (std::string line; std::getline(lines, line);) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const int target = LibraryOf(order, m[1].str());
        if (target > own) {
          found.push_back({file, number, m[1].str(), order[static_cast<size_t>(own)],
                           order[static_cast<size_t>(target)]});
        }
      }
    }
  }
  return found;
}

std::string Describe(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& v : violations) {
    text += v.file + ":" + std::to_string(v.line) + ": " + v.library + " includes \"" + v.include +
            "\" of " + v.included + ", a library above it\n";
  }
  return text;
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(LayerOrder, TheFloorComesFirstAndTheTransportSitsBelowTheClients) {
  const std::vector<std::string> order = LibraryOrder(QVT_SOURCE_DIR);
  auto at = [&](const char* dir) { return std::find(order.begin(), order.end(), dir) - order.begin(); };
  ASSERT_LT(at("base"), at("p2p"));
  EXPECT_LT(at("p2p"), at("sdk/common"));
  EXPECT_LT(at("sdk/common"), at("sdk/camera"));
  EXPECT_LT(at("sdk/camera"), at("sdk/wvr"));
  EXPECT_LT(at("sdk/wvr"), at("device"));
}

TEST(LayerOrder, NoFileIncludesALibraryAboveItsOwn) {
  const std::vector<Violation> violations = FindViolations(QVT_SOURCE_DIR);
  EXPECT_TRUE(violations.empty()) << Describe(violations);
}

// The same check over a copy of the real order with one planted file.
TEST(LayerOrder, APlantedIncludeOfTheSdkFromTheTransportIsFound) {
  TempDir tree;
  fs::copy_file(fs::path(QVT_SOURCE_DIR) / "CMakeLists.txt", tree.path() / "CMakeLists.txt");
  Write(tree.path() / "p2p" / "planted.cpp",
        "#include \"p2p/planted.h\"\n"
        "#include \"base/log.h\"\n"
        "#include \"platform/clock/clock.h\"\n");
  Write(tree.path() / "sdk" / "camera" / "fine.cpp", "#include \"sdk/common/ring_buffer.h\"\n#include \"p2p/x.h\"\n");
  EXPECT_TRUE(FindViolations(tree.path()).empty());  // the camera client may use both

  Write(tree.path() / "p2p" / "planted.h", "#pragma once\n#include \"sdk/camera/camera_p2p.h\"\n");
  const std::vector<Violation> violations = FindViolations(tree.path());
  ASSERT_EQ(violations.size(), 1u) << Describe(violations);
  EXPECT_EQ(violations[0].file, "p2p/planted.h");
  EXPECT_EQ(violations[0].line, 2);
  EXPECT_EQ(violations[0].included, "sdk/camera");

  fs::remove(tree.path() / "p2p" / "planted.h");
  std::ofstream(tree.path() / "p2p" / "planted.cpp", std::ios::app) << "  #  include \"sdk/common/sync.h\"\n";
  ASSERT_EQ(FindViolations(tree.path()).size(), 1u);
  EXPECT_EQ(FindViolations(tree.path())[0].library, "p2p");
  EXPECT_EQ(FindViolations(tree.path())[0].included, "sdk/common");
}

}  // namespace
