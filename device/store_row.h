// One row read from the local store: values under fixed keys, in column order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qvt {

// Integers are 32-bit numbers; texts are UTF-8 strings.
using StoreValue = std::variant<int32_t, std::string>;

// The keys are the store's constant names (string literals); a row never
// owns its key texts, so only static texts may be used as keys.
class StoreRow {
 public:
  using Entry = std::pair<std::string_view, StoreValue>;

  void Add(std::string_view key, StoreValue value) {
    entries_.emplace_back(key, std::move(value));
  }

  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  const StoreValue* Find(std::string_view key) const {
    for (const Entry& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  // The number under `key`; `fallback` when missing or a text.
  int32_t Int(std::string_view key, int32_t fallback = 0) const {
    const StoreValue* v = Find(key);
    const int32_t* n = v ? std::get_if<int32_t>(v) : nullptr;
    return n ? *n : fallback;
  }
  // The text under `key`; empty when missing or a number.
  std::string Text(std::string_view key) const {
    const StoreValue* v = Find(key);
    const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string();
  }

  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  void Reserve(size_t n) { entries_.reserve(n); }

 private:
  std::vector<Entry> entries_;
};

using StoreRows = std::vector<StoreRow>;

// Keys of the store's readers.
namespace StoreKey {
inline constexpr std::string_view kID = "ID";
inline constexpr std::string_view kParentId = "PARENT_ID";
inline constexpr std::string_view kName = "NAME";
inline constexpr std::string_view kDid = "DID";
inline constexpr std::string_view kIp = "IP";
inline constexpr std::string_view kPort = "PORT";
inline constexpr std::string_view kUser = "USER";
inline constexpr std::string_view kPwd = "PWD";
inline constexpr std::string_view kLinkMode = "LINKMODE";
inline constexpr std::string_view kDeviceType = "DEVICE_TYPE";
inline constexpr std::string_view kCount = "Count";  // pending deletions
inline constexpr std::string_view kMsgType = "MSG_TYPE";
inline constexpr std::string_view kSubType = "SUB_TYPE";
inline constexpr std::string_view kImagePath = "IMAGE_PATH";
inline constexpr std::string_view kHappenTime = "HAPPEN_TIME";
inline constexpr std::string_view kEndTime = "END_TIME";
inline constexpr std::string_view kRecordSize = "RECORD_SIZE";
inline constexpr std::string_view kCustomerMessage = "CUSTOMER_MESSAGE";
inline constexpr std::string_view kChannel = "CHANNEL";
inline constexpr std::string_view kDeviceName = "DEVICENAME";
inline constexpr std::string_view kDayCount = "COUNT";  // day groups
inline constexpr std::string_view kSsid = "SSID";
}  // namespace StoreKey

}  // namespace qvt
