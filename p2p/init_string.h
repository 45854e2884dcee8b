// Init strings: the scrambled text from which the P2P library learns the
// names of its three rendezvous servers. Descrambled, an init string is a
// server list in which every name is ended by a ','.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kP2PInitStringMaxLength = 256;  // characters the library keeps
constexpr size_t kP2PServerListCapacity = 1024;  // bytes a descrambled list may fill
constexpr int kP2PServerCount = 3;
constexpr size_t kP2PServerNameSize = 256;  // each name keeps at most 255 characters

// The built-in default: the rendezvous servers 127.0.0.1, 127.0.0.2 and
// 127.0.0.3. A deployment passes its own init string instead.
extern const char kP2PDefaultInitString[];

struct P2PServerNames {
  char names[kP2PServerCount][kP2PServerNameSize] = {};
  int count = 0;
};

// Descrambles the first 256 characters of init_string and cuts the result
// into names: every ',' ends a name, text after the last ',' is no name; the
// first three names are kept, each cut to 255 characters. Returns their count.
int p2p_init_string_servers(const char* init_string, P2PServerNames* out);

// The descrambled server list (up to its first NUL), for display and tools.
std::string p2p_read_init_string(std::string_view init_string);

// Scrambles a server list into an init string. The list must be non-empty,
// end with ',', hold no empty name and only printable ASCII without spaces,
// and its init string must fit in 256 characters; otherwise false with the
// reason in *error.
bool p2p_make_init_string(std::string_view server_list, std::string* init_string, std::string* error);
