/*
 * Keeps user preferences as one JSON object in memory, guarded by a mutex and mirrored to a file.
 * Open loads the file, refusing text that is not an object or that nests containers too deeply,
 * and sets an unreadable file aside. Getters convert loosely between booleans and numbers and
 * return the caller's fallback for missing or mismatched values. Each setter and Remove rewrites
 * the whole file at once; dirty_ marks changes that could not be written, and Synchronize retries
 * them.
 */
#include "platform/core/user_defaults.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/files.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace qvt {

namespace {

// The value under `key`, or null.
const json* Find(const json& values, std::string_view key) {
  auto it = values.find(key);
  // The pointer aims into values_ and is only valid while the mutex is held.
  return it == values.end() ? nullptr : &*it;
}

// Whether `value` holds no arrays or objects nested more than `levels`
// deep (itself counting as one). Recurses at most `levels` deep.
bool NestedWithin(const json& value, int levels) {
  // For {"a":[1]}, levels 2 passes: the object uses one level and the array the other. Levels 1
  // fails at the array.
  if (!value.is_structured()) return true;
  if (levels <= 0) return false;
  for (const json& item : value) {
    if (!NestedWithin(item, levels - 1)) return false;
  }
  return true;
}

}  // namespace

UserDefaults& UserDefaults::Standard() {
  // Built on first use, with thread-safe static initialization.
  static UserDefaults standard(StandardFile());
  return standard;
}

fs::path UserDefaults::StandardFile() {
  return AppPaths::Private() / "Preferences" / "UserDefaults.json";
}

bool UserDefaults::Open(const fs::path& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_ = file;
  // Reset before reading, so a failed open leaves an empty store bound to the new file.
  values_ = json::object();
  dirty_ = false;
  const auto text = ReadTextFile(file);
  if (!text) return true;  // no file yet: an empty store
  // The parser itself does not recurse; a container too deep is dropped
  // as it starts (the rest of the text is still checked) and the file
  // refused, before any value is built that deep.
  bool too_deep = false;
  const json::parser_callback_t limit = [&](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxNesting) {
      too_deep = true;
      return false;
    }
    return true;
  };
  // Without exceptions, malformed text yields a discarded value, which the is_object check below
  // rejects.
  json parsed = json::parse(*text, limit, /*allow_exceptions=*/false);
  if (parsed.is_object() && !too_deep) {
    values_ = std::move(parsed);
    return true;
  }
  // Keep the unreadable file for inspection rather than overwrite it.
  std::error_code ec;
  // The error_code overload keeps a failed rename from throwing; the store starts empty either
  // way.
  fs::rename(file, fs::path(file.string() + ".bad"), ec);
  std::fprintf(stderr, "user defaults: %s is %s; starting empty\n", file.string().c_str(),
               too_deep ? "nested too deep" : "not a JSON object");
  return false;
}

fs::path UserDefaults::File() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_;
}

bool UserDefaults::Has(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(values_, key) != nullptr;
}

bool UserDefaults::GetBool(std::string_view key, bool fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const json* v = Find(values_, key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  // Any non-zero number reads as true, for example 0.5; strings and other types give the fallback.
  if (v->is_number()) return v->get<double>() != 0;
  return fallback;
}

double UserDefaults::GetNumber(std::string_view key, double fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const json* v = Find(values_, key);
  if (!v) return fallback;
  if (v->is_number()) return v->get<double>();
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  return fallback;
}

int64_t UserDefaults::GetInteger(std::string_view key, int64_t fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const json* v = Find(values_, key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<int64_t>();
  // Floats are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2.
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // Keeps the cast inside the int64_t range, whose limit is about 9.22e18; NaN and infinity give
    // the fallback.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return fallback;
    return static_cast<int64_t>(d);
  }
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  return fallback;
}

std::string UserDefaults::GetString(std::string_view key, std::string fallback) const {
  auto s = FindString(key);
  return s ? *s : fallback;
}

std::optional<std::string> UserDefaults::FindString(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const json* v = Find(values_, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::vector<std::string> UserDefaults::GetStringArray(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  const json* v = Find(values_, key);
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v) {
    // Non-string items are skipped, so ["a", 1, "b"] gives {"a", "b"}.
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

json UserDefaults::GetDictionary(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const json* v = Find(values_, key);
  return v && v->is_object() ? *v : json::object();
}

json UserDefaults::GetValue(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const json* v = Find(values_, key);
  return v ? *v : json();
}

void UserDefaults::SetBool(std::string_view key, bool value) { SetLocked(key, value); }
void UserDefaults::SetNumber(std::string_view key, double value) {
  // JSON has no NaN or infinity; such a value would not survive a reload.
  SetLocked(key, std::isfinite(value) ? json(value) : json(0));
}
void UserDefaults::SetInteger(std::string_view key, int64_t value) { SetLocked(key, value); }
void UserDefaults::SetString(std::string_view key, std::string_view value) {
  SetLocked(key, std::string(value));
}
void UserDefaults::SetStringArray(std::string_view key, const std::vector<std::string>& value) {
  SetLocked(key, value);
}
void UserDefaults::SetDictionary(std::string_view key, const json& value) {
  // Non-objects and values nested too deeply are silently ignored; the value counts itself as a
  // level, one fewer than kMaxNesting, since it sits inside the store's top-level object.
  if (!value.is_object() || !NestedWithin(value, kMaxNesting - 1)) return;
  SetLocked(key, value);
}

void UserDefaults::Remove(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  // Written at once; if the write fails, dirty_ stays set for Synchronize.
  WriteLocked();
}

bool UserDefaults::Synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  // With nothing unsaved, returns true without touching the disk.
  return !dirty_ || WriteLocked();
}

void UserDefaults::SetLocked(std::string_view key, json value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[std::string(key)] = std::move(value);
  WriteLocked();
}

bool UserDefaults::WriteLocked() {
  dirty_ = true;
  // With no file set, the change stays in memory and dirty_ stays true.
  if (file_.empty()) return false;
  std::error_code ec;
  if (file_.has_parent_path() && !CreateFolder(file_.parent_path(), &ec)) {
    std::fprintf(stderr, "user defaults: cannot create %s: %s\n",
                 file_.parent_path().string().c_str(), ec.message().c_str());
    return false;
  }
  // Texts that are not valid UTF-8 are written with replacement characters
  // instead of failing the whole write.
  const std::string text = values_.dump(2, ' ', false, json::error_handler_t::replace);
  // Mode 0600 gives only the owner read and write permission.
  if (!WriteFileAtomically(file_, text, &ec, 0600)) {
    std::fprintf(stderr, "user defaults: cannot write %s: %s\n", file_.string().c_str(),
                 ec.message().c_str());
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace qvt
