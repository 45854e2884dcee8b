#include "device/login_info.h"

#include <algorithm>
#include <cstring>

namespace qvt {

namespace {
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  const size_t n = std::min(text.size(), N - 1);
  if (n > 0) memcpy(field, text.data(), n);
  field[n] = '\0';
}
}  // namespace

loginInfo MakeLoginInfo(std::string_view did, std::string_view ip, int32_t port,
                        std::string_view user, std::string_view password) {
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
