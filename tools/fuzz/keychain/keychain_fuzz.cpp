// libFuzzer target for the keychain file (the phone's client id and the
// other secret items): the input is the file's whole content. The keychain
// opens it (one it cannot read is left as it is and the keychain starts
// empty), every item the file holds is looked up, the app's client-id item
// is written and another item deleted, and a keychain opened on the file
// written must give every item back as it was.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/keychain.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Items = std::map<std::pair<std::string, std::string>, std::string>;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "keychain", what); }

// The (service, account) -> password items of a keychain text, read here
// rather than by the keychain: text values under object services only.
Items ItemsOf(const json& root) {
  Items items;
  if (!root.is_object()) return items;
  for (const auto& [service, accounts] : root.items()) {
    if (!accounts.is_object()) continue;
    for (const auto& [account, password] : accounts.items()) {
      if (password.is_string()) items[{service, account}] = password.get<std::string>();
    }
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = qvt::fuzz::ScratchFolder() / "Keychain" / "keychain.json";
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  qvt::fuzz::WriteWhole(file, data, size);

  qvt::Keychain keychain;
  const json root = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  const bool opened = keychain.Open(file);
  Check(opened == root.is_object(), "a file is read when it holds an object");
  struct stat st {};
  Check(::stat(file.c_str(), &st) == 0 && (st.st_mode & 0077) == 0, "the file is the user's alone");
  Items items = opened ? ItemsOf(root) : Items{};
  for (const auto& [key, password] : items) {
    Check(keychain.Password(key.first, key.second) == password, "an item is read as the file holds it");
  }
  Check(!keychain.Password("", "no such account"), "a missing item is missing");

  // The client id as the app keeps it, and one item of the file deleted.
  const std::pair<std::string, std::string> id{"com.example.qvt", "deviceId"};
  Check(keychain.SetPassword(id.first, id.second, "0123456789abcdef"), "an item is written");
  items[id] = "0123456789abcdef";
  if (items.size() > 1) {
    const auto gone = items.begin()->first == id ? std::next(items.begin()) : items.begin();
    Check(keychain.DeletePassword(gone->first.first, gone->first.second), "an item is deleted");
    items.erase(gone);
  }

  qvt::Keychain again;
  Check(again.Open(file), "a written keychain opens");
  for (const auto& [key, password] : items) {
    Check(again.Password(key.first, key.second) == password, "an item survives a write");
  }
  Check(::stat(file.c_str(), &st) == 0 && (st.st_mode & 0077) == 0, "the written file is the user's alone");
  return 0;
}
