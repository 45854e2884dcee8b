#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvt {

// The push-certificate digests the app knows, "Cert1" first: a plist
// dictionary of n keys "Cert1" .. "Certn", each a 32-digit hex MD5, the last
// that of the bundle's own certificate. Entries that are missing or not a
// digest stay empty (they match nothing); a text that is no such dictionary
// gives no entries.
std::vector<std::string> ParsePushDigests(std::string_view plist);

// The MD5 of a text up to its first zero byte, as 32 lowercase hexadecimal
// digits: the clients' digest, in the form of the entries above.
std::string TextMd5Hex(std::string_view text);

}  // namespace qvt
