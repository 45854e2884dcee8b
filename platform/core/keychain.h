// A stand-in for the platform's keychain: the few secret items the app keeps
// (the phone's client id), in a file only the user can read (mode 0600, in a
// folder of mode 0700 inside the app's private folder). Values are never
// logged.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qvt {

class Keychain {
 public:
  Keychain() = default;
  explicit Keychain(const std::filesystem::path& file) { Open(file); }
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // The app's keychain, in DefaultFile(); AppPaths::SetHome() moves it.
  static Keychain& Default();
  static std::filesystem::path DefaultFile();

  // Loads the items of `file` (none when it is missing) and keeps them
  // there from now on. False when the file exists but cannot be read.
  bool Open(const std::filesystem::path& file);

  // The password of the item (service, account), or nothing.
  std::optional<std::string> Password(std::string_view service, std::string_view account) const;
  // Stores the item and writes the file at once. False when the file could
  // not be written (the value is then kept in memory only).
  bool SetPassword(std::string_view service, std::string_view account, std::string_view password);
  bool DeletePassword(std::string_view service, std::string_view account);

 private:
  bool WriteLocked();

  mutable std::mutex mutex_;
  std::filesystem::path file_;
  nlohmann::json items_ = nlohmann::json::object();  // service -> {account -> password}
};

}  // namespace qvt
