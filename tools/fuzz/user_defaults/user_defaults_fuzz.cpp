// libFuzzer target for the user-defaults file: the input is the file's
// whole content. The store opens it (an unreadable one is set aside and the
// store starts empty), every stored key is read through every typed getter,
// a value is set, which writes the file again, and a second store opened on
// that file must hold the same values.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/user_defaults.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "user defaults", what); }

// The keys of the file's top-level object, read by a parser of our own
// choosing rather than the store's.
std::vector<std::string> Keys(const uint8_t* data, size_t size) {
  std::vector<std::string> keys;
  const json value = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (value.is_object()) {
    for (const auto& item : value.items()) keys.push_back(item.key());
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = qvt::fuzz::ScratchFolder() / "UserDefaults.json";
  const fs::path bad = file.string() + ".bad";
  std::error_code ec;
  fs::remove(bad, ec);
  qvt::fuzz::WriteWhole(file, data, size);

  qvt::UserDefaults defaults;
  const bool opened = defaults.Open(file);
  if (!opened) Check(!fs::exists(file) && fs::exists(bad), "an unreadable file is set aside");
  const std::vector<std::string> keys = opened ? Keys(data, size) : std::vector<std::string>{};
  for (const std::string& key : keys) {
    Check(defaults.Has(key), "a stored key is there");
    defaults.GetBool(key);
    defaults.GetNumber(key);
    defaults.GetInteger(key);
    defaults.GetString(key);
    defaults.GetStringArray(key);
    defaults.GetDictionary(key);
  }

  defaults.SetBool("fuzz", true);
  Check(defaults.Synchronize(), "the store is written");
  qvt::UserDefaults again;
  Check(again.Open(file), "a written store opens");
  Check(again.GetBool("fuzz"), "a set value is kept");
  for (const std::string& key : keys) {
    Check(again.GetValue(key) == defaults.GetValue(key), "a stored value survives a write");
  }
  return 0;
}
