/*
 * Checks that RedactRequestText replaces the values of credential-like query parameters with ***
 * and leaves other parameters, and the text around the values, as given.
 */
#include "sdk/common/redact.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RedactRequestText, SecretValuesAreHidden) {
  struct Case {
    const char* text;
    const char* redacted;
  };
  // Names match without regard to case (PWD2), and empty values still become *** (pwd=, and a
  // trailing ftppwd=). In the first case only the request line comes back, so header lines after
  // the first CRLF are not returned.
  const Case cases[] = {
      {"GET get_status.cgi?&user=admin&pwd=s3cret& HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n",
       "GET get_status.cgi?&user=***&pwd=***& HTTP/1.1"},
      {"/decoder_control.cgi?loginuse=admin&loginpas=pa ss&command=0",
       "/decoder_control.cgi?loginuse=***&loginpas=***&command=0"},
      {"GET set_users.cgi?user1=a&pwd1=x&user2=b&PWD2=y&", "GET set_users.cgi?user1=***&pwd1=***&user2=***&PWD2=***&"},
      {"GET livestream.cgi?user=admin&pwd=s3cret&streamid=1&substream=0 HTTP/1.1",
       "GET livestream.cgi?user=***&pwd=***&streamid=1&substream=0 HTTP/1.1"},
      {"set_wifi.cgi?enable=1&ssid=Attic&key1=k&wpa_psk=abc&channel=11",
       "set_wifi.cgi?enable=1&ssid=Attic&key1=***&wpa_psk=***&channel=11"},
      {"set_xg_params.cgi?access_id=1&secret_key=z&token=t&apwifi_key=q",
       "set_xg_params.cgi?access_id=1&secret_key=***&token=***&apwifi_key=***"},
      {"camera_control.cgi?param=39&passwd=hunter2&", "camera_control.cgi?param=39&passwd=***&"},
      {"no credentials?streamid=4&filename=a.h264", "no credentials?streamid=4&filename=a.h264"},
      {"set_wifi.cgi?ssid=home&wpa_psk=k&channel=6", "set_wifi.cgi?ssid=home&wpa_psk=***&channel=6"},
      {"set_mail.cgi?mail_pwd=m&mail_passwd=n&token=t&ftppwd=", "set_mail.cgi?mail_pwd=***&mail_passwd=***&token=***&ftppwd=***"},
      {"livestream.cgi?user=u&pwd=&streamid=81", "livestream.cgi?user=***&pwd=***&streamid=81"},
      {"x?=v&key==q&", "x?=v&key=***&"},
  };
  // In the last case a pair with an empty name keeps its value, while key==q has its whole value
  // =q masked.
  for (const Case& c : cases) {
    EXPECT_EQ(RedactRequestText(c.text, strlen(c.text)), c.redacted);
  }
  EXPECT_EQ(RedactRequestText("pwd=abc", 5), "pwd=***");  // only `length` bytes are read
  // A null text gives an empty string whatever length is passed.
  EXPECT_EQ(RedactRequestText(nullptr, 4), "");
}

}  // namespace
