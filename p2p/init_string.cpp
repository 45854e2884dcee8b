/*
 * Converts between init strings and the server names they carry. DescrambleList copies at most 256
 * characters of an init string into a NUL-padded buffer and descrambles them into a zeroed
 * 1025-byte list. p2p_init_string_servers cuts that list at commas into up to three names, and
 * p2p_read_init_string returns it whole. p2p_make_init_string goes the other way, checking a
 * server list before scrambling it.
 */
#include "p2p/init_string.h"

#include <cstdint>
#include <cstring>

#include "p2p/scramble.h"

// "127.0.0.1,127.0.0.2,127.0.0.3," (made with tools/p2p_init_string).
const char kP2PDefaultInitString[] = "MEDGKLJFLCPNEEAAEICNMODIMOCGNHGMCDOBPOMKNANKBJFPALGPEJDIDOBI";

namespace {

// Descrambles at most the characters the library keeps into a zeroed buffer
// one byte larger than the list capacity, so the list always ends in a NUL.
void DescrambleList(std::string_view init_string, char (&list)[kP2PServerListCapacity + 1]) {
  memset(list, 0, sizeof(list));
  // The extra zeroed byte keeps the copied text NUL-terminated even when the init string is cut to
  // 256 characters.
  char text[kP2PInitStringMaxLength + 1] = {};
  const size_t n = init_string.size() < kP2PInitStringMaxLength ? init_string.size() : kP2PInitStringMaxLength;
  memcpy(text, init_string.data(), n);
  p2p_descramble(text, reinterpret_cast<uint8_t*>(list), kP2PServerListCapacity);
}

}  // namespace

int p2p_init_string_servers(const char* init_string, P2PServerNames* out) {
  *out = P2PServerNames{};
  // The result is reset before this check, so a null init string still leaves zero names and empty
  // arrays.
  if (!init_string) return 0;
  char list[kP2PServerListCapacity + 1];
  DescrambleList(init_string, list);
  const char* start = list;
  for (const char* p = list; *p && out->count < kP2PServerCount; ++p) {
    if (*p != ',') continue;
    size_t len = static_cast<size_t>(p - start);
    // The reset above zeroed every name, and cutting to 255 bytes leaves each a NUL. For "a,bb,c"
    // the names are "a" and "bb", and the trailing "c" is dropped.
    if (len > kP2PServerNameSize - 1) len = kP2PServerNameSize - 1;
    memcpy(out->names[out->count], start, len);
    ++out->count;
    start = p + 1;
  }
  return out->count;
}

std::string p2p_read_init_string(std::string_view init_string) {
  char list[kP2PServerListCapacity + 1];
  DescrambleList(init_string, list);
  return list;
}

bool p2p_make_init_string(std::string_view server_list, std::string* init_string, std::string* error) {
  init_string->clear();
  if (server_list.empty() || server_list.back() != ',') {
    *error = "the server list must end with ','";
    return false;
  }
  bool name_started = false;
  for (char c : server_list) {
    if (c == ',') {
      if (!name_started) {
        *error = "the server list holds an empty name";
        return false;
      }
      name_started = false;
    } else if (c > ' ' && c < 0x7F) {
      name_started = true;
    } else {
      *error = "server names are printable ASCII without spaces";
      return false;
    }
  }
  // The check counts two init-string characters per list byte: a 128-character list passes and one
  // of 129 fails.
  if (2 * server_list.size() > kP2PInitStringMaxLength) {
    *error = "the init string would exceed " + std::to_string(kP2PInitStringMaxLength) +
             " characters (a server list of at most " + std::to_string(kP2PInitStringMaxLength / 2) +
             " characters fits)";
    return false;
  }
  char text[kP2PInitStringMaxLength + 1];
  p2p_scramble(reinterpret_cast<const uint8_t*>(server_list.data()), server_list.size(), text, sizeof(text));
  *init_string = text;
  return true;
}
