// The app's settings store: typed values under fixed keys, kept as a JSON
// file in the app's private folder. The platform's own keys are here; the
// app's are in device/app_keys.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvt {

namespace UserDefaultKey {
// The user's preferred languages, most preferred first (array of texts).
inline constexpr std::string_view kAppleLanguages = "AppleLanguages";
}  // namespace UserDefaultKey

// Thread-safe. Every change is written to the file at once (atomically), so
// nothing set is lost when the process ends. A missing key, or a value of
// another type, reads as the caller's default; booleans and numbers read as
// each other (non-zero is true), as a number object would.
class UserDefaults {
 public:
  // An empty store that is not backed by a file until Open().
  UserDefaults() = default;
  explicit UserDefaults(const std::filesystem::path& file) { Open(file); }
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The app's store, in StandardFile(); AppPaths::SetHome() moves it.
  static UserDefaults& Standard();
  static std::filesystem::path StandardFile();

  // Arrays and objects nested deeper than this (the top object is level 1)
  // are not kept: settings are shallow, and deeper values would make the
  // recursive copies, comparisons and writes of JSON values run out of
  // stack and the indented file grow with the square of the depth.
  static constexpr int kMaxNesting = 32;

  // Loads `file` (a missing file is an empty store) and writes there from
  // now on. A file that is not a JSON object, or is nested deeper than
  // kMaxNesting, is set aside as "<file>.bad" and the store starts empty.
  // Returns false in that case.
  bool Open(const std::filesystem::path& file);
  std::filesystem::path File() const;

  bool Has(std::string_view key) const;
  bool GetBool(std::string_view key, bool fallback = false) const;
  double GetNumber(std::string_view key, double fallback = 0) const;
  int64_t GetInteger(std::string_view key, int64_t fallback = 0) const;
  std::string GetString(std::string_view key, std::string fallback = {}) const;
  // Nothing when missing or not a text.
  std::optional<std::string> FindString(std::string_view key) const;
  std::vector<std::string> GetStringArray(std::string_view key) const;
  // A JSON object; an empty object when missing or of another type.
  nlohmann::json GetDictionary(std::string_view key) const;
  // The stored value as it is (null when missing).
  nlohmann::json GetValue(std::string_view key) const;

  void SetBool(std::string_view key, bool value);
  void SetNumber(std::string_view key, double value);
  void SetInteger(std::string_view key, int64_t value);
  void SetString(std::string_view key, std::string_view value);
  void SetStringArray(std::string_view key, const std::vector<std::string>& value);
  // Stores a JSON object (anything else, or one nested deeper than the
  // file may be, is not stored).
  void SetDictionary(std::string_view key, const nlohmann::json& value);
  void Remove(std::string_view key);

  // Writes the store again if the last write failed. True when the file
  // holds every value set.
  bool Synchronize();

 private:
  void SetLocked(std::string_view key, nlohmann::json value);
  bool WriteLocked();

  mutable std::mutex mutex_;
  std::filesystem::path file_;
  nlohmann::json values_ = nlohmann::json::object();
  bool dirty_ = false;  // the last write failed
};


}  // namespace qvt
