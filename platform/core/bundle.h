// The app's bundle: the folder of read-only resources (strings tables,
// images, sounds, shaders, help pages, the info dictionary). Localised
// resources sit in "<language>.lproj" subfolders, the rest at the top.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/image.h"

namespace qvt {

using StringsTable = std::map<std::string, std::string, std::less<>>;

// Parses a strings table ("key" = "value"; lines with C and C++ comments,
// the usual backslash escapes, UTF-8 or UTF-16 with a byte-order mark).
// Nothing, with the line of the fault in `error`, when it is malformed.
std::optional<StringsTable> ParseStringsTable(std::string_view bytes, std::string* error = nullptr);

// The user's preferred languages, most preferred first: the user default
// "AppleLanguages" when set, else the locale environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, "en_GB.UTF-8" read as "en-GB"), else {"en"}.
std::vector<std::string> PreferredLanguages();

class Bundle {
 public:
  explicit Bundle(std::filesystem::path dir);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // The app's bundle: $QVT_BUNDLE_DIR, else "resources" next to the
  // executable, else the build's bundle (resources/ with its pictures).
  static Bundle& Main();

  std::filesystem::path Directory() const;
  // Points the bundle elsewhere (tests) and forgets cached tables.
  void SetDirectory(std::filesystem::path dir);

  // The text of `key` in the table ("InfoPlist" by default), looked up in
  // the preferred languages, then English, then the unlocalised table. A
  // key found nowhere is returned as it is.
  std::string LocalizedString(std::string_view key, std::string_view table = "InfoPlist") const;

  // The file "<name>.<type>" (type may be empty when the name has its
  // extension), localised copies first. Nothing when missing.
  std::optional<std::filesystem::path> PathForResource(std::string_view name,
                                                       std::string_view type = {}) const;
  // A decoded picture by name: "<name>.png", "<name>@2x.png", "<name>.jpg"
  // (or the name as given when it has an extension).
  std::optional<qvt::Image> ImageNamed(std::string_view name) const;
  // The file ImageNamed() would load.
  std::optional<std::filesystem::path> ImagePathNamed(std::string_view name) const;
  // A sound file by name: .caf, .wav, .aiff, .mp3 or .m4a.
  std::optional<std::filesystem::path> SoundNamed(std::string_view name) const;
  // The text of a shader source file ("Shader", "vsh").
  std::optional<std::string> ShaderSource(std::string_view name, std::string_view type) const;
  // A value of the info dictionary "Info.json" (null when missing), such as
  // "CFBundleShortVersionString" or "CFBundleIdentifier".
  nlohmann::json InfoValue(std::string_view key) const;

 private:
  std::vector<std::filesystem::path> SearchFolders() const;
  const StringsTable* TableLocked(const std::filesystem::path& file) const;

  mutable std::mutex mutex_;
  std::filesystem::path dir_;
  mutable std::map<std::filesystem::path, std::unique_ptr<StringsTable>> tables_;
  mutable std::optional<nlohmann::json> info_;
};

}  // namespace qvt
