/*
 * Keeps passwords in a JSON file as an object of services, each an object of accounts mapped to
 * password strings. All access goes through mutex_, and every change rewrites the whole file
 * atomically with mode 0600 inside a folder set to 0700. Open must point the keychain at its file
 * first: with no file set, changes are kept in memory but WriteLocked reports failure.
 */
#include "platform/core/keychain.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/core/files.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace qvt {

Keychain& Keychain::Default() {
  static Keychain keychain(DefaultFile());
  return keychain;
}

fs::path Keychain::DefaultFile() { return AppPaths::Private() / "Keychain" / "keychain.json"; }

bool Keychain::Open(const fs::path& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_ = file;
  items_ = json::object();
  std::error_code ec;
  // A missing file is an empty keychain, not an error.
  if (!fs::exists(file, ec)) return true;
  // Tighten a file that someone made readable to others.
  ::chmod(file.c_str(), 0600);
  const auto text = ReadTextFile(file);
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the object check
  // like a missing or unreadable file.
  json parsed = text ? json::parse(*text, nullptr, false) : json();
  if (!parsed.is_object()) {
    std::fprintf(stderr, "keychain: %s cannot be read; it is left as it is\n",
                 file.string().c_str());
    // The file is not touched, while the keychain in memory stays empty.
    return false;
  }
  items_ = std::move(parsed);
  return true;
}

std::optional<std::string> Keychain::Password(std::string_view service,
                                              std::string_view account) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto s = items_.find(service);
  if (s == items_.end() || !s->is_object()) return std::nullopt;
  auto a = s->find(account);
  if (a == s->end() || !a->is_string()) return std::nullopt;
  return a->get<std::string>();
}

bool Keychain::SetPassword(std::string_view service, std::string_view account,
                           std::string_view password) {
  std::lock_guard<std::mutex> lock(mutex_);
  json& s = items_[std::string(service)];
  if (!s.is_object()) s = json::object();
  s[std::string(account)] = std::string(password);
  return WriteLocked();
}

bool Keychain::DeletePassword(std::string_view service, std::string_view account) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto s = items_.find(service);
  // Nothing to remove counts as success and writes nothing.
  if (s == items_.end() || !s->is_object() || !s->contains(account)) return true;
  s->erase(std::string(account));
  // A service left with no accounts is dropped so the file holds no empty objects.
  if (s->empty()) items_.erase(s);
  return WriteLocked();
}

// Expects mutex_ to be held by the caller.
bool Keychain::WriteLocked() {
  if (file_.empty()) return false;
  std::error_code ec;
  const fs::path dir = file_.parent_path();
  if (!dir.empty()) {
    if (!CreateFolder(dir, &ec)) {
      std::fprintf(stderr, "keychain: cannot create %s: %s\n", dir.string().c_str(),
                   ec.message().c_str());
      return false;
    }
    ::chmod(dir.c_str(), 0700);
  }
  // Invalid UTF-8 is replaced rather than thrown on, so a write cannot fail while serialising.
  const std::string text = items_.dump(2, ' ', false, json::error_handler_t::replace);
  if (!WriteFileAtomically(file_, text, &ec, 0600)) {
    std::fprintf(stderr, "keychain: cannot write %s: %s\n", file_.string().c_str(),
                 ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace qvt
