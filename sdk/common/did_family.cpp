/*
 * Keeps the process-wide DID family table in one lazily created FamilyState guarded by a mutex.
 * The built-in init strings, prefix rules and default camera init string are copied into that
 * state on first use and again by ResetDidFamilies. Each setter validates its input before taking
 * the lock, then replaces its part under the lock, so a refused value changes nothing.
 * GetInitServerByDID walks the rule list in order under the same lock and copies the matching
 * family's init string. Rules and strings are copied into owned storage, so callers' arrays need
 * not outlive the call.
 */
#include "sdk/common/did_family.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/util.h"
#include "p2p/init_string.h"

namespace {

// Family i asks the rendezvous servers 127.0.<i+1>.1 to .3 (made with
// tools/p2p_init_string).
constexpr const char* kBuiltInInitStrings[kDidFamilyCount] = {
    "MEDGKLJFLCPNEFABEJCMMPDJMPCHNGGNCDOBPOMKNANKBJFPALGPEIDJDPBJ",
    "MEDGKLJFLCPNEGACEKCPMMDKMMCENFGOCDOBPOMKNANKBJFPALGPELDKDMBK",
    "MEDGKLJFLCPNEHADELCOMNDLMNCFNEGPCDOBPOMKNANKBJFPALGPEKDLDNBL",
    "MEDGKLJFLCPNEAAEEMCJMKDMMKCCNDGICDOBPOMKNANKBJFPALGPENDMDKBM",
    "MEDGKLJFLCPNEBAFENCIMLDNMLCDNCGJCDOBPOMKNANKBJFPALGPEMDNDLBN",
    "MEDGKLJFLCPNECAGEOCLMIDOMICANBGKCDOBPOMKNANKBJFPALGPEPDODIBO",
    "MEDGKLJFLCPNEDAHEPCKMJDPMJCBNAGLCDOBPOMKNANKBJFPALGPEODPDJBP",
    "MEDGKLJFLCPNEMAIEACFMGDAMGCONPGECDOBPOMKNANKBJFPALGPEBDADGBA",
    "MEDGKLJFLCPNENAJEBCEMHDBMHCPNOGFCDOBPOMKNANKBJFPALGPEADBDHBB",
    "MEDGKLJFLCPNEFBPEIDAMODLMIDJNGHDCCPPOCNEMNNJBMEGBFHBFHCGCCBINDNBPB",
    "MEDGKLJFLCPNEFBOEJDBMPDKMJDINHHCCDPOOCNEMNNJBMEGBFHBFHCGCCBJNCNAPA",
    "MEDGKLJFLCPNEFBNEKDCMMDJMKDLNEHBCAPNOCNEMNNJBMEGBFHBFHCGCCBKNBNDPD",
    "MEDGKLJFLCPNEFBMELDDMNDIMLDKNFHACBPMOCNEMNNJBMEGBFHBFHCGCCBLNANCPC",
    "MEDGKLJFLCPNEFBLEMDEMKDPMMDNNCHHCGPLOCNEMNNJBMEGBFHBFHCGCCBMNHNFPF",
    "MEDGKLJFLCPNEFBKENDFMLDOMNDMNDHGCHPKOCNEMNNJBMEGBFHBFHCGCCBNNGNEPE",
    "MEDGKLJFLCPNEFBJEODGMIDNMODPNAHFCEPJOCNEMNNJBMEGBFHBFHCGCCBONFNHPH",
    "MEDGKLJFLCPNEFBIEPDHMJDMMPDONBHECFPIOCNEMNNJBMEGBFHBFHCGCCBPNENGPG",
    "MEDGKLJFLCPNEFBHEADIMGDDMADBNOHLCKPHOCNEMNNJBMEGBFHBFHCGCCBANLNJPJ",
    "MEDGKLJFLCPNEFBGEBDJMHDCMBDANPHKCLPGOCNEMNNJBMEGBFHBFHCGCCBBNKNIPI",
    "MEDGKLJFLCPNEGBMELDDMNDIMLDKNFHACBPPOCNEMNNJBMEGBFHBFHCGCBBLNANCPC",
    "MEDGKLJFLCPNEGBNEKDCMMDJMKDLNEHBCAPOOCNEMNNJBMEGBFHBFHCGCBBKNBNDPD",
    "MEDGKLJFLCPNEGBOEJDBMPDKMJDINHHCCDPNOCNEMNNJBMEGBFHBFHCGCBBJNCNAPA",
    "MEDGKLJFLCPNEGBPEIDAMODLMIDJNGHDCCPMOCNEMNNJBMEGBFHBFHCGCBBINDNBPB",
    "MEDGKLJFLCPNEGBIEPDHMJDMMPDONBHECFPLOCNEMNNJBMEGBFHBFHCGCBBPNENGPG",
    "MEDGKLJFLCPNEGBJEODGMIDNMODPNAHFCEPKOCNEMNNJBMEGBFHBFHCGCBBONFNHPH",
    "MEDGKLJFLCPNEGBKENDFMLDOMNDMNDHGCHPJOCNEMNNJBMEGBFHBFHCGCBBNNGNEPE",
    "MEDGKLJFLCPNEGBLEMDEMKDPMMDNNCHHCGPIOCNEMNNJBMEGBFHBFHCGCBBMNHNFPF",
    "MEDGKLJFLCPNEGBEEDDLMFDAMDDCNNHICJPHOCNEMNNJBMEGBFHBFHCGCBBDNINKPK",
    "MEDGKLJFLCPNEGBFECDKMEDBMCDDNMHJCIPGOCNEMNNJBMEGBFHBFHCGCBBCNJNLPL",
    "MEDGKLJFLCPNEHBNEKDCMMDJMKDLNEHBCAPPOCNEMNNJBMEGBFHBFHCGCABKNBNDPD",
    "MEDGKLJFLCPNEHBMELDDMNDIMLDKNFHACBPOOCNEMNNJBMEGBFHBFHCGCABLNANCPC",
    "MEDGKLJFLCPNEHBPEIDAMODLMIDJNGHDCCPNOCNEMNNJBMEGBFHBFHCGCABINDNBPB",
    "MEDGKLJFLCPNEHBOEJDBMPDKMJDINHHCCDPMOCNEMNNJBMEGBFHBFHCGCABJNCNAPA",
    "MEDGKLJFLCPNEHBJEODGMIDNMODPNAHFCEPLOCNEMNNJBMEGBFHBFHCGCABONFNHPH",
    "MEDGKLJFLCPNEHBIEPDHMJDMMPDONBHECFPKOCNEMNNJBMEGBFHBFHCGCABPNENGPG",
    "MEDGKLJFLCPNEHBLEMDEMKDPMMDNNCHHCGPJOCNEMNNJBMEGBFHBFHCGCABMNHNFPF",
    "MEDGKLJFLCPNEHBKENDFMLDOMNDMNDHGCHPIOCNEMNNJBMEGBFHBFHCGCABNNGNEPE",
    "MEDGKLJFLCPNEHBFECDKMEDBMCDDNMHJCIPHOCNEMNNJBMEGBFHBFHCGCABCNJNLPL",
    "MEDGKLJFLCPNEHBEEDDLMFDAMDDCNNHICJPGOCNEMNNJBMEGBFHBFHCGCABDNINKPK",
    "MEDGKLJFLCPNEABKENDFMLDOMNDMNDHGCHPPOCNEMNNJBMEGBFHBFHCGCHBNNGNEPE",
};

// Neutral test prefixes in the shape of a real family list: several
// prefixes per family, longer prefixes before the ones they extend, one
// two-letter rule that excludes a three-letter prefix, and no rule for
// family 31.
constexpr DidPrefixRule kBuiltInRules[] = {
    {"TSTAB", 20}, {"TSTA", 0}, {"TSTB", 0},
    {"TSTC", 1},
    {"TSTD", 2}, {"TSTE", 2},
    {"TSTF", 3},
    {"TSTG", 4}, {"TSTH", 4},
    {"TSTJ", 5},
    {"TSTK", 6}, {"TSTL", 6},
    {"TSTM", 7}, {"TSTN", 7},
    {"TSTP", 8},
    {"TSTQ", 9}, {"TSTR", 9},
    {"TSTS", 10},
    {"TSTT", 11}, {"TSTU", 11},
    {"TSTV", 12},
    {"TSTW", 13}, {"TSTX", 13},
    {"TSTY", 14},
    {"TSTZ", 15},
    {"TSU", 16}, {"TSV", 16},
    {"TSW", 17},
    {"TSX", 18}, {"TSY", 18},
    {"TSZ", 19},
    {"TUAB", 21}, {"TUA", 22},
    {"TUB", 23}, {"TUC", 23},
    {"TUD", 24},
    {"TUE", 25}, {"TUF", 25},
    {"TUG", 26},
    {"TUH", 27}, {"TUJ", 27},
    {"TUK", 28},
    {"TUL", 29}, {"TUM", 29},
    {"TUN", 30},
    {"TUP", 32}, {"TUQ", 32},
    {"TUR", 33},
    {"TUS", 34},
    {"TUT", 35},
    {"TUU", 36},
    {"TUV", 37}, {"TUW", 37},
    {"TV", 38, "TVZ"},
    {"TW", 39}, {"TX", 39},
    {"TYAB", 24}, {"TYA", 3},
    {"TZ", 10},
};

// The owned form of DidPrefixRule. An empty `unless` means the rule has no exclusion, because
// HasPrefix never matches an empty prefix.
struct OwnedRule {
  std::string prefix;
  int index;
  std::string unless;
};

// Every field is read or written only with `mutex` held. ResetLocked expects the lock, except when
// the constructor calls it before the object can be shared.
struct FamilyState {
  std::mutex mutex;
  char init_strings[kDidFamilyCount][kDidFamilyInitStringSize];
  std::vector<OwnedRule> rules;
  std::string default_init_string;

  FamilyState() { ResetLocked(); }
  void ResetLocked() {
    for (int i = 0; i < kDidFamilyCount; ++i) {
      // Entries are fixed-size arrays, so SetDidFamilyInitString can later overwrite one in place.
      SafeStrCpy(init_strings[i], kBuiltInInitStrings[i], kDidFamilyInitStringSize);
    }
    rules.clear();
    for (const DidPrefixRule& r : kBuiltInRules) {
      // A null `unless` is stored as "", meaning no exclusion.
      rules.push_back({r.prefix, r.index, r.unless ? r.unless : ""});
    }
    default_init_string = kP2PDefaultInitString;
  }
};

FamilyState& State() {
  // Built on the first call; that first initialisation happens once even when several threads call
  // at the same time.
  static FamilyState state;
  return state;
}

bool HasPrefix(const char* did, const std::string& prefix) {
  // An empty prefix never matches, which is how an absent `unless` excludes nothing. The
  // comparison covers only the prefix's length, ignoring case as the header states.
  return !prefix.empty() && StrNCaseCmp(did, prefix.c_str(), prefix.size()) == 0;
}

bool ValidInitString(const char* text) {
  if (!text) return false;
  // strnlen stops at 128, so text with no terminator close by is not scanned past the entry size.
  // Only 1 to 127 characters are accepted.
  const size_t n = strnlen(text, kDidFamilyInitStringSize);
  return n > 0 && n < kDidFamilyInitStringSize;
}

bool ValidPrefix(const char* text, size_t min_length) {
  if (!text) return false;
  // Scanning stops at 8, so any text of 8 or more characters reads as 8 and fails the upper bound
  // of 7.
  const size_t n = strnlen(text, 8);
  return n >= min_length && n <= 7;
}

}  // namespace

int GetInitServerByDID(const char* did, char* initString) {
  DebugPrint("GetInitServerByDID 0000000000000000000000000");
  // strnlen reads at most 3 bytes here, so a short DID is refused without scanning further.
  if (!did || strnlen(did, 3) < 3) return -1;
  FamilyState& state = State();
  std::lock_guard<std::mutex> g(state.mutex);
  for (const OwnedRule& rule : state.rules) {
    // The first match wins. "TSTAB12" hits {"TSTAB", 20} before {"TSTA", 0}, while "TSTA012" skips
    // it and gets family 0. "TYAB1" gives 24 and "TYAC1" gives 3. "TVZ01" matches "TV" but is
    // excluded by its `unless`, and with no later rule for it the lookup returns -1.
    if (!HasPrefix(did, rule.prefix) || HasPrefix(did, rule.unless)) continue;
    if (initString) {
      const char* entry = state.init_strings[rule.index];
      // Copied under the lock so a concurrent SetDidFamilyInitString cannot change the entry
      // mid-copy; at most 128 bytes, NUL included.
      memcpy(initString, entry, strlen(entry) + 1);
    }
    return rule.index;
  }
  return -1;
}

bool SetDidFamilyInitString(int index, const char* init_string) {
  if (index < 0 || index >= kDidFamilyCount || !ValidInitString(init_string)) return false;
  FamilyState& state = State();
  std::lock_guard<std::mutex> g(state.mutex);
  SafeStrCpy(state.init_strings[index], init_string, kDidFamilyInitStringSize);
  return true;
}

bool SetDidPrefixRules(std::span<const DidPrefixRule> rules) {
  // The whole list is validated into a local copy first, so one bad rule leaves the current list
  // untouched. An empty span is accepted; every lookup then returns -1.
  std::vector<OwnedRule> copy;
  for (const DidPrefixRule& r : rules) {
    if (!ValidPrefix(r.prefix, 2) || r.index < 0 || r.index >= kDidFamilyCount) return false;
    if (r.unless && !ValidPrefix(r.unless, 1)) return false;
    copy.push_back({r.prefix, r.index, r.unless ? r.unless : ""});
  }
  FamilyState& state = State();
  std::lock_guard<std::mutex> g(state.mutex);
  state.rules = std::move(copy);
  return true;
}

bool SetDefaultCameraInitString(const char* init_string) {
  if (!init_string || init_string[0] == '\0' ||
      strnlen(init_string, kP2PInitStringMaxLength + 1) > kP2PInitStringMaxLength) {
    return false;
  }
  FamilyState& state = State();
  std::lock_guard<std::mutex> g(state.mutex);
  state.default_init_string = init_string;
  return true;
}

std::string DefaultCameraInitString() {
  FamilyState& state = State();
  std::lock_guard<std::mutex> g(state.mutex);
  // Returned as a copy made under the lock, so the caller keeps a stable value after the lock is
  // released.
  return state.default_init_string;
}

void ResetDidFamilies() {
  FamilyState& state = State();
  std::lock_guard<std::mutex> g(state.mutex);
  state.ResetLocked();
}

// A view of the static built-in array, valid for the whole process. It does not reflect a list set
// by SetDidPrefixRules.
std::span<const DidPrefixRule> BuiltInDidPrefixRules() { return kBuiltInRules; }
