/*
 * Checks login texts against the record's field size and copies them into a cleared loginInfo,
 * refusing any too-long text rather than cutting it.
 */
#include "device/login_info.h"

#include <cstring>

namespace qvt {

namespace {
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  // Each field must be exactly kLoginTextMax + 1 bytes, so 63 bytes plus the zero byte fit;
  // another size fails to compile.
  static_assert(N == kLoginTextMax + 1);
  // An empty view is not passed to memcpy.
  if (!text.empty()) memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
}
}  // namespace

bool LoginFits(std::string_view user, std::string_view password) {
  return user.size() <= kLoginTextMax && password.size() <= kLoginTextMax;
}

std::optional<loginInfo> MakeLoginInfo(std::string_view did, std::string_view ip, int32_t port,
                                       std::string_view user, std::string_view password) {
  if (!LoginFits(user, password) || did.size() > kLoginTextMax || ip.size() > kLoginTextMax) {
    return std::nullopt;
  }
  loginInfo login;
  memset(&login, 0, sizeof(login));
  CopyField(login.szDid, did);
  CopyField(login.szIp, ip);
  CopyField(login.szUser, user);
  CopyField(login.szPwd, password);
  login.nPort = port;
  return login;
}

}  // namespace qvt
