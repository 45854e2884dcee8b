#include "sdk/camera/camera_packet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sdk/camera/camera_records.h"
#include "sdk/camera/camera_set_builders.h"

namespace {

class CameraPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(packet_.SetUser("admin", "s3cret"), 1);
    ASSERT_EQ(packet_.SetHost("127.0.0.1", 8080), 1);
  }

  // The built text, or "<refused>" with the output shown untouched.
  template <typename Fn>
  std::string Text(Fn build, size_t capacity = kCameraRequestCapacity) {
    std::vector<char> out(capacity + 1, '#');
    out[0] = 'K';
    int length = -7;
    if (!build(out.data(), capacity, &length)) {
      EXPECT_EQ(out[0], 'K');
      EXPECT_EQ(length, -7);
      return "<refused>";
    }
    EXPECT_EQ(static_cast<size_t>(length), strlen(out.data()));
    return std::string(out.data(), static_cast<size_t>(length));
  }

  std::string Command(int code, const void* record, int length,
                      size_t capacity = kCameraRequestCapacity) {
    return Text(
        [&](char* out, size_t cap, int* n) {
          return packet_.BuildCommand(code, record, length, out, cap, n);
        },
        capacity);
  }

  CAPCameraPacket packet_;
};

TEST_F(CameraPacket, StreamTexts) {
  auto text = [this](auto fn) { return Text(fn); };
  EXPECT_EQ(text([&](char* o, size_t c, int* n) { return packet_.BuildLiveStreamOpen(1, 2, o, c, n); }),
            "GET livestream.cgi?user=admin&pwd=s3cret&streamid=1&substream=2 ");
  EXPECT_EQ(text([&](char* o, size_t c, int* n) { return packet_.BuildP2pLiveStreamOpen(1, 2, o, c, n); }),
            "GET livestream.cgi?user=admin&pwd=s3cret&streamid=10&substream=2 ");
  EXPECT_EQ(text([&](char* o, size_t c, int* n) { return packet_.BuildLiveStreamClose(o, c, n); }),
            "GET livestream.cgi?user=admin&pwd=s3cret&streamid=16&");
  EXPECT_EQ(text([&](char* o, size_t c, int* n) { return packet_.BuildAudioStreamOpen(3, o, c, n); }),
            "GET audiostream.cgi?user=admin&pwd=s3cret&streamid=3& ");
  EXPECT_EQ(text([&](char* o, size_t c, int* n) { return packet_.BuildAudioStreamClose(o, c, n); }),
            "GET audiostream.cgi?user=admin&pwd=s3cret&streamid=16&");
  int length = 0;
  EXPECT_EQ(packet_.BuildLiveStreamClose(nullptr, 64, &length), 0);

  // The LAN form appends the HTTP tail right after the blank.
  packet_.SetHttpFlag(1);
  const std::string lan =
      text([&](char* o, size_t c, int* n) { return packet_.BuildLiveStreamOpen(1, 2, o, c, n); });
  EXPECT_EQ(lan, std::string("GET livestream.cgi?user=admin&pwd=s3cret&streamid=1&substream=2 ") +
                     packet_.HttpTail());
}

TEST_F(CameraPacket, PanAndTilt) {
  auto ptz = [this](int command) {
    return Text([&](char* o, size_t c, int* n) { return packet_.BuildPtzCommand(command, o, c, n); });
  };
  EXPECT_EQ(ptz(1), "GET decoder_control.cgi?loginuse=admin&loginpas=s3cret&command=1&onestep=0 ");
  EXPECT_EQ(ptz(6), "GET decoder_control.cgi?loginuse=admin&loginpas=s3cret&command=6&onestep=1 ");
  EXPECT_EQ(ptz(0), "GET decoder_control.cgi?loginuse=admin&loginpas=s3cret&command=0&onestep=1 ");
  EXPECT_EQ(ptz(200), "GET decoder_control.cgi?loginuse=admin&loginpas=s3cret&command=200&onestep=0 ");
  EXPECT_EQ(ptz(-1), "GET decoder_control.cgi?loginuse=admin&loginpas=s3cret&command=-1&onestep=0 ");
}

TEST_F(CameraPacket, RecordPageRequest) {
  const CameraRecordPageRequest page{3, 50};
  auto build = [&](const void* request, int length) {
    return Text([&](char* o, size_t c, int* n) {
      return packet_.BuildRecordPageCommand(12345, request, length, o, c, n);
    });
  };
  EXPECT_EQ(build(&page, 8),
            "GET get_record_file.cgi?PageIndex=3&PageSize=50&loginuse=admin&loginpas=s3cret& ");
  EXPECT_EQ(build(&page, 7), "<refused>");
  EXPECT_EQ(build(nullptr, 8), "<refused>");
  // Only the page form builds it; the code path refuses it like 10022.
  EXPECT_EQ(Command(CGI_GET_RECORD_FILE_PAGE, &page, 8), "<refused>");
  EXPECT_EQ(Command(CGI_DEVICE_TEXT, nullptr, 0), "<refused>");
  EXPECT_EQ(Command(12345, nullptr, 0), "<refused>");
}

TEST_F(CameraPacket, QueryAndWriteOperations) {
  // GetParam passes no record: a set code builds nothing.
  EXPECT_EQ(Command(CGI_SET_NETWORK, nullptr, 0), "<refused>");
  // SetParam with an action code and no record builds it.
  EXPECT_EQ(Command(CGI_SET_FORMATSD, nullptr, 0),
            "GET set_formatsd.cgi?&loginuse=admin&loginpas=s3cret&user=admin&pwd=s3cret& ");
  // Set codes with the short frame carry no user= and pwd= of their own.
  tag_STRU_DDNS_PARAMS ddns{};
  const std::string text = Command(CGI_SET_DDNS, &ddns, sizeof(ddns));
  EXPECT_EQ(text.find("&user=admin"), std::string::npos);
  EXPECT_NE(text.find("&loginuse=admin&loginpas=s3cret& "), std::string::npos);
}

// A blank, "&", "#" and "%" in a value would end the request line, start
// another argument, a fragment or an escape: they go out as %20, %26, %23
// and %25, in credentials, record texts and text arguments alike; every
// other character goes out as it is.
TEST_F(CameraPacket, BlanksAmpersandsHashesAndPercentsInValuesAreEscaped) {
  ASSERT_EQ(packet_.SetUser("ad min", "p&w=d#1%"), 1);
  EXPECT_EQ(Command(CGI_GET_CAMERA_PARAMS, nullptr, 0),
            "GET get_camera_params.cgi?&loginuse=ad%20min&loginpas=p%26w=d%231%25"
            "&user=ad%20min&pwd=p%26w=d%231%25& ");
  EXPECT_EQ(Text([&](char* o, size_t c, int* n) { return packet_.BuildLiveStreamOpen(1, 0, o, c, n); }),
            "GET livestream.cgi?user=ad%20min&pwd=p%26w=d%231%25&streamid=1&substream=0 ");

  tag_STRU_WIFI_PARAMS wifi{};
  strcpy(wifi.ssid, "My Net & Co");
  strcpy(wifi.wpa_psk, "a b#c%d\"e+f=g?");
  const std::string text = Command(CGI_SET_WIFI, &wifi, sizeof(wifi));
  EXPECT_NE(text.find("&ssid=My%20Net%20%26%20Co&"), std::string::npos) << text;
  EXPECT_NE(text.find("&wpa_psk=a%20b%23c%25d\"e+f=g?&"), std::string::npos) << text;

  CameraAliasParam alias{};
  strcpy(alias.alias, "Hall & stairs #2 100%");
  EXPECT_NE(Command(CGI_SET_ALIAS, &alias, sizeof(alias)).find("set_alias.cgi?alias=Hall%20%26%20stairs%20%232%20100%25&"),
            std::string::npos);
  EXPECT_NE(Command(CGI_P2P_GET_FILE_MD5, "/a b/c&d", 8).find("?filename=/a%20b/c%26d&"), std::string::npos);
}

TEST_F(CameraPacket, TextFieldsStopAtTheEndOfTheirField) {
  tag_STRU_WIFI_PARAMS wifi{};
  memset(wifi.ssid, 'S', sizeof(wifi.ssid));  // 128 characters, no terminator
  wifi.channel = 0x01010101;                  // bytes a runaway read would pick up
  const std::string text = Command(CGI_SET_WIFI, &wifi, sizeof(wifi));
  EXPECT_NE(text.find("&ssid=" + std::string(128, 'S') + "&mode=0&"), std::string::npos);
}

TEST_F(CameraPacket, ControlCharactersAreRefused) {
  tag_STRU_WIFI_PARAMS wifi{};
  strcpy(wifi.ssid, "home\r\nHost: evil");
  EXPECT_EQ(Command(CGI_SET_WIFI, &wifi, sizeof(wifi)), "<refused>");
  strcpy(wifi.ssid, "tab\there");
  EXPECT_EQ(Command(CGI_SET_WIFI, &wifi, sizeof(wifi)), "<refused>");
  strcpy(wifi.ssid, "home");
  EXPECT_NE(Command(CGI_SET_WIFI, &wifi, sizeof(wifi)), "<refused>");

  EXPECT_EQ(Command(CGI_P2P_GET_FILE_MD5, "/a\nb", 4), "<refused>");
  EXPECT_EQ(Command(CGI_SERIAL_INPUT, "A\rB", 3), "<refused>");

  // Credentials are values too: every request refuses them.
  ASSERT_EQ(packet_.SetUser("admin\r\nX: 1", "pw"), 1);
  EXPECT_EQ(Command(CGI_GET_STATUS, nullptr, 0), "<refused>");
  EXPECT_EQ(Text([&](char* o, size_t c, int* n) { return packet_.BuildPtzCommand(1, o, c, n); }),
            "<refused>");
  EXPECT_EQ(Text([&](char* o, size_t c, int* n) { return packet_.BuildLiveStreamOpen(1, 0, o, c, n); }),
            "<refused>");
}

TEST_F(CameraPacket, OverLongRequestsAreRefusedNotCut) {
  const std::string prefix = "p2p_get_file_md5.cgi?filename=";
  // A body that fills the body area exactly (8191 characters) builds...
  const std::string fits(kCameraBodyCapacity - 1 - prefix.size(), 'f');
  EXPECT_NE(Command(CGI_P2P_GET_FILE_MD5, fits.c_str(), static_cast<int>(fits.size())), "<refused>");
  // ...one character more does not.
  const std::string over = fits + "f";
  EXPECT_EQ(Command(CGI_P2P_GET_FILE_MD5, over.c_str(), static_cast<int>(over.size())), "<refused>");
  EXPECT_EQ(Command(CGI_SERIAL_INPUT, over.c_str(), static_cast<int>(over.size())), "<refused>");
  // A request that fits the body area but not the caller's buffer.
  EXPECT_EQ(Command(CGI_P2P_GET_FILE_MD5, fits.c_str(), 0, 1024), "<refused>");
  // Exactly full: text and NUL.
  const std::string get = "GET get_status.cgi?&loginuse=admin&loginpas=s3cret&user=admin&pwd=s3cret& ";
  EXPECT_EQ(Command(CGI_GET_STATUS, nullptr, 0, get.size() + 1), get);
  EXPECT_EQ(Command(CGI_GET_STATUS, nullptr, 0, get.size()), "<refused>");
}

// With 63-character credentials and host the LAN get request outgrows a
// 512-byte buffer; the request capacity holds the longest the table makes.
TEST_F(CameraPacket, LongestRequestsFitTheRequestCapacity) {
  const std::string user(63, 'u');
  const std::string pwd(63, 'p');
  const std::string host(kPacketHostMax, 'h');
  ASSERT_EQ(packet_.SetUser(user.c_str(), pwd.c_str()), 1);
  ASSERT_EQ(packet_.SetHost(host.c_str(), 65535), 1);
  packet_.SetHttpFlag(1);

  EXPECT_EQ(Command(CGI_GET_CAMERA_PARAMS, nullptr, 0, 512), "<refused>");
  const std::string get = Command(CGI_GET_CAMERA_PARAMS, nullptr, 0);
  EXPECT_GT(get.size(), 512u);
  EXPECT_EQ(get.substr(0, 36), "GET get_camera_params.cgi?&loginuse=");

  const std::string prefix = "p2p_get_file_md5.cgi?filename=";
  const std::string path(kCameraBodyCapacity - 1 - prefix.size(), 'f');
  const std::string longest = Command(CGI_P2P_GET_FILE_MD5, path.c_str(), 0);
  ASSERT_NE(longest, "<refused>");
  EXPECT_LT(longest.size(), kCameraRequestCapacity);

  // Every record of the table, with every byte set (so every text fills its
  // whole field), builds into the request capacity.
  std::vector<char> record(8192, 'a');
  record.back() = '\0';
  for (const auto& c : CameraCommands()) {
    if (c.frame == CameraRequestFrame::kNone || c.op == CameraRequestOp::kSearchRecordPage) continue;
    SCOPED_TRACE(c.code);
    const int length = c.record_size > 0 ? c.record_size : 0;
    const void* data = c.record_size == kCameraTextArgument
                           ? static_cast<const void*>(record.data() + record.size() - 4000)
                           : record.data();
    EXPECT_NE(Command(c.code, data, length), "<refused>");
  }
}

TEST_F(CameraPacket, CredentialsKeepSixtyThreeCharacters) {
  const std::string user(63, 'u');
  ASSERT_EQ(packet_.SetUser(user.c_str(), "pw"), 1);
  const std::string text = Command(CGI_GET_STATUS, nullptr, 0);
  EXPECT_NE(text.find("&loginuse=" + user + "&"), std::string::npos);
  EXPECT_NE(text.find("&user=" + user + "&"), std::string::npos);
}

// The record search converts its calendar times as local standard time: the
// daylight-saving flag stays 0, so a summer date counts without DST.
TEST(CameraRecordSearchTime, LocalStandardTimeUnderANonUtcZone) {
  const char* saved = getenv("TZ");
  const std::string saved_tz = saved ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();

  CAPCameraPacket packet;
  packet.SetUser("admin", "s3cret");
  char out[kCameraRequestCapacity];
  int length = 0;

  _Search_File_t winter{};
  winter.start = {2020, 3, 1, 0, 0, 0};
  winter.end = {2020, 3, 1, 23, 59, 59};
  winter.file_mode = 1;
  winter.file_index = 2;
  ASSERT_EQ(packet.BuildCommand(CGI_GET_RECORD_FILE, &winter, sizeof(winter), out, sizeof(out), &length), 1);
  EXPECT_STREQ(out,
               "GET get_record_file.cgi?start_date=1583017200&end_date=1583103599&file_mode=1"
               "&file_index=2&PageIndex=0&PageSize=2048"
               "&loginuse=admin&loginpas=s3cret&user=admin&pwd=s3cret& ");

  // 1 July 2020 00:00:00 at UTC+1 (standard time), not UTC+2 (summer time).
  _Search_File_t summer{};
  summer.start = {2020, 7, 1, 0, 0, 0};
  summer.end = {2020, 7, 1, 23, 59, 59};
  ASSERT_EQ(packet.BuildCommand(CGI_GET_MCLOG, &summer, sizeof(summer), out, sizeof(out), &length), 1);
  EXPECT_STREQ(out,
               "GET get_mclog.cgi?zt410_start_time=1593558000&zt410_end_time=1593644399"
               "&loginuse=admin&loginpas=s3cret&user=admin&pwd=s3cret& ");

  // Out-of-range calendar fields do not overflow; mktime's failure goes out as -1.
  EXPECT_EQ(LocalStandardSeconds({INT32_MIN, INT32_MIN, 1, 0, 0, 0}), -1);

  if (saved) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
