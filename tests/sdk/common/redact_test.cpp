#include "sdk/common/redact.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RedactRequestText, SecretValuesAreHidden) {
  struct Case {
    const char* text;
    const char* redacted;
  };
  const Case cases[] = {
      {"GET get_status.cgi?&user=admin&pwd=s3cret& HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n",
       "GET get_status.cgi?&user=admin&pwd=***& HTTP/1.1"},
      {"/decoder_control.cgi?loginuse=admin&loginpas=pa ss&command=0",
       "/decoder_control.cgi?loginuse=admin&loginpas=***&command=0"},
      {"GET set_users.cgi?user1=a&pwd1=x&user2=b&PWD2=y&", "GET set_users.cgi?user1=a&pwd1=***&user2=b&PWD2=***&"},
      {"set_wifi.cgi?ssid=home&wpa_psk=k&channel=6", "set_wifi.cgi?ssid=home&wpa_psk=***&channel=6"},
      {"set_mail.cgi?mail_pwd=m&mail_passwd=n&token=t&ftppwd=", "set_mail.cgi?mail_pwd=***&mail_passwd=***&token=***&ftppwd=***"},
      {"livestream.cgi?user=u&pwd=&streamid=81", "livestream.cgi?user=u&pwd=***&streamid=81"},
      {"x?=v&key==q&", "x?=v&key==q&"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactRequestText(c.text, strlen(c.text)), c.redacted);
  }
  EXPECT_EQ(RedactRequestText("pwd=abc", 5), "pwd=***");  // only `length` bytes are read
  EXPECT_EQ(RedactRequestText(nullptr, 4), "");
}

}  // namespace
