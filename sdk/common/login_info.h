// The login record both clients take: the device model fills it and hands
// it to a client's create function with the link mode.
#pragma once

#include <cstdint>

// Text fields are NUL-padded; the device model clears the record and copies
// at most 63 bytes into each, so every text ends in a zero byte.
struct loginInfo {
  char szUser[64];  // user name sent with every command
  char szPwd[64];   // password sent with every command
  char szIp[64];    // IPv4 address text (LAN link only)
  int32_t nPort;    // TCP port (LAN link only; the request builder keeps the low 16 bits)
  char szDid[64];   // the device's DID (P2P link only)
};
static_assert(sizeof(loginInfo) == 260, "loginInfo must be 260 bytes");

// Ends every text field within its width: a connection trusts the record's
// texts only up to their fields.
inline void TerminateLoginTexts(loginInfo* login) {
  login->szUser[sizeof(login->szUser) - 1] = '\0';
  login->szPwd[sizeof(login->szPwd) - 1] = '\0';
  login->szIp[sizeof(login->szIp) - 1] = '\0';
  login->szDid[sizeof(login->szDid) - 1] = '\0';
}
