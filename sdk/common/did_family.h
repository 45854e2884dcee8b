// DID families: the prefix of a device's DID selects one of 40 families,
// and the family its P2P init string (the rendezvous servers both clients
// ask) and whether a camera's command key is derived from the DID. The
// built-in table names loopback servers only; a deployment replaces it
// through the settings below.
#pragma once

#include <cstddef>
#include <span>
#include <string>

constexpr int kDidFamilyCount = 40;
// Bytes of one init string entry, its NUL included.
constexpr size_t kDidFamilyInitStringSize = 128;
// Bytes a caller of GetInitServerByDID provides.
constexpr size_t kInitServerBufferSize = 256;

// The two families whose command key is derived from the DID.
constexpr int kDidFamilyDerivedKeyFirst = 7;
constexpr int kDidFamilyDerivedKeySecond = 25;
inline bool DidFamilyUsesDerivedKey(int index) {
  return index == kDidFamilyDerivedKeyFirst || index == kDidFamilyDerivedKeySecond;
}

// One prefix rule: a DID whose first characters equal `prefix` (ignoring
// case) belongs to family `index`, unless it also begins with `unless`.
// Rules are tried in order and the first match wins, so a prefix that
// extends another must come before it.
struct DidPrefixRule {
  const char* prefix;  // 2 to 7 letters
  int index;
  const char* unless = nullptr;
};

// Maps a DID to its family index (0 to 39) and copies that family's init
// string, NUL included, into `initString` (at most 128 bytes). -1 for a null
// DID, one shorter than 3 characters, or one no rule matches; the buffer is
// then left as it was.
int GetInitServerByDID(const char* did, char* initString);

// Settings. Each replaces part of the built-in table for the whole process;
// false (nothing changed) for a value outside its limits.
// Family `index`: an init string of 1 to 127 characters.
bool SetDidFamilyInitString(int index, const char* init_string);
// The whole rule list, copied.
bool SetDidPrefixRules(std::span<const DidPrefixRule> rules);
// The init string of device_net_work_initLib when it is given none.
bool SetDefaultCameraInitString(const char* init_string);
std::string DefaultCameraInitString();
// Back to the built-in table, rules and default.
void ResetDidFamilies();

// The built-in rules, for inspection.
std::span<const DidPrefixRule> BuiltInDidPrefixRules();
