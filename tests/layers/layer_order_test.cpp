// Dependencies point down: the top CMakeLists.txt lists the libraries in
// order, and no file of a library may include a header of a library listed
// after its own. The check reads that list and every include of the tree.
// The app's folders are held tighter: the screen rooms are siblings that
// never include each other, and nothing in app/ but its composition
// (app/main) reaches past the device model into the clients or the
// transport.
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

bool Under(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// What a file of the app folder `room` may include of the tree: its own
// room, the shared screen parts (app/kit, itself on the shell), the shell,
// the device model and the onboarding senders beside it, the platform and
// the floor. Every other folder of app/ is a screen room, a sibling of the
// others. The composition (app/main) puts them together and may include
// them all.
bool AppRoomMayInclude(const std::string& room, const std::string& header) {
  if (room == "app/main" || Under(header, room)) return true;
  for (const char* floor : {"device", "provisioning", "platform", "base"}) {
    if (Under(header, floor)) return true;
  }
  if (room == "app/shell") return false;
  if (Under(header, "app/shell")) return true;
  return room != "app/kit" && Under(header, "app/kit");
}

// Includes in app/ that its rooms may not make, though they point down.
std::vector<Violation> FindAppRoomViolations(const fs::path& root) {
  const std::vector<std::string> order = LibraryOrder(root);
  std::vector<Violation> found;
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const std::string& room : order) {
    if (!Under(room, "app") || !fs::is_directory(root / room)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / room)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string file = fs::relative(entry.path(), root).string();
      std::istringstream lines(ReadFile(entry.path()));
      int number = 0;
      for (std::string line; std::getline(lines, line);) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string header = m[1].str();
        // Headers of the tree only: a listed library, or any top folder of it
        // (tests/, testing/, ...); the rest is a third-party library's own.
        const int target = LibraryOf(order, header);
        const size_t slash = header.find('/');
        const bool ours = target >= 0 || (slash != std::string::npos &&
                                          fs::is_directory(root / header.substr(0, slash)));
        if (!ours || AppRoomMayInclude(room, header)) continue;
        found.push_back({file, number, header, room,
                         target >= 0 ? order[static_cast<size_t>(target)] : header.substr(0, slash)});
      }
    }
  }
  return found;
}

std::string Describe(const std::vector<Violation>& violations, const char* why = "a library above it") {
  std::string text;
  for (const Violation& v : violations) {
    text += v.file + ":" + std::to_string(v.line) + ": " + v.library + " includes \"" + v.include +
            "\" of " + v.included + ", " + why + "\n";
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

TEST(LayerOrder, TheAppsRoomsIncludeOnlyTheKitTheShellAndTheFloorsBelowTheClients) {
  const std::vector<std::string> order = LibraryOrder(QVT_SOURCE_DIR);
  auto at = [&](const char* dir) { return std::find(order.begin(), order.end(), dir) - order.begin(); };
  EXPECT_EQ(at("base"), 0);  // the floor includes nothing of the tree
  EXPECT_LT(at("device"), at("app/shell"));
  EXPECT_LT(at("app/shell"), at("app/kit"));
  const std::vector<Violation> violations = FindAppRoomViolations(QVT_SOURCE_DIR);
  EXPECT_TRUE(violations.empty()) << Describe(violations, "which this room may not include");
}

// The app's rules over a copy of the real order with planted files.
TEST(LayerOrder, APlantedIncludeOfTheClientsOrOfASiblingRoomIsFound) {
  TempDir tree;
  fs::copy_file(fs::path(QVT_SOURCE_DIR) / "CMakeLists.txt", tree.path() / "CMakeLists.txt");
  Write(tree.path() / "app" / "wvr" / "fine.cpp",
        "#include \"app/wvr/fine.h\"\n#include \"app/kit/settings_page.h\"\n"
        "#include \"app/shell/screen_router.h\"\n#include \"device/params.h\"\n"
        "#include \"platform/ui/view.h\"\n#include \"base/log.h\"\n#include \"nlohmann/json.hpp\"\n");
  Write(tree.path() / "app" / "kit" / "fine.h", "#include \"app/shell/app_services.h\"\n");
  Write(tree.path() / "app" / "main" / "fine.cpp", "#include \"app/settings/settings_menus.h\"\n");
  EXPECT_TRUE(FindAppRoomViolations(tree.path()).empty()) << Describe(FindAppRoomViolations(tree.path()));

  struct Plant {
    const char* file;
    const char* include;
    const char* included;
  };
  const Plant plants[] = {
      {"app/wvr/planted.cpp", "app/settings/settings_menus.h", "app/settings"},
      {"app/settings/planted.h", "sdk/camera/camera_records.h", "sdk/camera"},
      {"app/records/planted.cpp", "p2p/p2p_api.h", "p2p"},
      {"app/kit/planted.cpp", "app/liveview/four_pic_controller.h", "app/liveview"},
      {"app/shell/planted.cpp", "app/kit/settings_page.h", "app/kit"},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.file);
    Write(tree.path() / plant.file, std::string("#pragma once\n#include \"") + plant.include + "\"\n");
    const std::vector<Violation> violations = FindAppRoomViolations(tree.path());
    ASSERT_EQ(violations.size(), 1u) << Describe(violations);
    EXPECT_EQ(violations[0].file, plant.file);
    EXPECT_EQ(violations[0].line, 2);
    EXPECT_EQ(violations[0].included, plant.included);
    fs::remove(tree.path() / plant.file);
  }
}

// The same check over a copy of the real order with one planted file.
TEST(LayerOrder, APlantedIncludeOfTheSdkFromTheTransportIsFound) {
  TempDir tree;
  fs::copy_file(fs::path(QVT_SOURCE_DIR) / "CMakeLists.txt", tree.path() / "CMakeLists.txt");
  Write(tree.path() / "p2p" / "planted.cpp",
        "#include \"p2p/planted.h\"\n"
        "#include \"base/log.h\"\n"
        "#include \"base/clock.h\"\n");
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
