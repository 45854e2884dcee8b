// The simulated WVR on its own: its checks of logins and values, its tables
// read back, the disk, its audio, and its loopback-only listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/media/adpcm.h"
#include "sdk/wvr/nas_packet.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"

namespace {

using peers::SimWvrDevice;
using peers::SimWvrRequest;

std::string Ask(SimWvrDevice& device, const std::string& target) {
  return device.HandleCommand(SimWvrRequest::Parse(target)).value_or("<none>");
}

constexpr char kOk[] = "var result=\"ok\";\r\n";
constexpr char kRefused[] = "var result=-1;\r\n";

TEST(SimWvr, LoginsAndTheRequestLog) {
  peers::SimWvrOptions options;
  options.password = "pw";
  SimWvrDevice device(options);
  // Both check_user answers use the literal replies in kOk and kRefused, so a test compares the
  // whole reply text.
  EXPECT_EQ(Ask(device, "check_user.cgi?&user=admin&pwd=pw&"), kOk);
  EXPECT_EQ(Ask(device, "check_user.cgi?&user=admin&pwd=bad&"), kRefused);
  // An empty user is refused even on a device whose password option is set.
  EXPECT_EQ(Ask(device, "get_wifi.cgi?&user=&pwd=&"), kRefused);
  // A leading slash and the loginuse/loginpas parameter names are accepted as well; the PTZ
  // command is kept per channel.
  EXPECT_EQ(Ask(device, "/decoder_control.cgi?loginuse=admin&loginpas=pw&command=4&onestep=1&channel=2"), kOk);
  EXPECT_EQ(device.LastPtzCommand(2), 4);
  EXPECT_EQ(Ask(device, "no_such.cgi?&user=admin&pwd=pw&"), "<none>");
  // A new user table changes who may come in, from the restart on: the
  // restart itself goes with the login in use.
  EXPECT_EQ(Ask(device, "set_users.cgi?user1=view&pwd1=v&user2=&pwd2=&user3=admin&pwd3=new&user=admin&pwd=pw&"), kOk);
  EXPECT_EQ(device.Setting("user3_pwd"), "new") << "stored at once";
  // The new admin password is already stored but does not log in yet; the old one still does until
  // the reboot below.
  EXPECT_EQ(Ask(device, "check_user.cgi?&user=admin&pwd=new&"), kRefused);
  EXPECT_EQ(Ask(device, "reboot.cgi?&user=admin&pwd=pw&"), kOk);
  EXPECT_EQ(device.Reboots(), 1);
  EXPECT_EQ(Ask(device, "check_user.cgi?&user=admin&pwd=pw&"), kRefused);
  EXPECT_EQ(Ask(device, "check_user.cgi?&user=admin&pwd=new&"), kOk);
  EXPECT_EQ(Ask(device, "login.cgi?&user=view&pwd=v&"), "var user=\"view\";\r\nvar pwd=\"v\";\r\nvar pri=0;\r\n");

  const auto log = device.RequestLog();
  // Every request is logged, including the unknown cgi and the refused ones: the eleven Ask calls
  // above give eleven entries.
  ASSERT_EQ(log.size(), 11u);
  EXPECT_TRUE(log[0].authorized);
  EXPECT_FALSE(log[1].authorized);
  // The logged text drops the leading slash, ends with "&", and shows the password value as "***".
  EXPECT_EQ(log[3].text, "decoder_control.cgi?loginuse=admin&loginpas=***&command=4&onestep=1&channel=2&");
  for (const auto& entry : log) {
    // No entry may hold a password in clear, neither the old "pw" nor the "new" set through
    // set_users.
    EXPECT_EQ(entry.text.find("pw&"), std::string::npos) << entry.text;
    EXPECT_EQ(entry.text.find("=new"), std::string::npos) << entry.text;
  }
}

TEST(SimWvr, ASetIsCheckedWholeBeforeAnythingChanges) {
  SimWvrDevice device;
  const std::string login = "&user=admin&pwd=&";
  const std::string cases[] = {
      "set_wifi.cgi?enable=1&ssid=" + std::string(64, 's') + "&channel=6",  // too long
      "set_wifi.cgi?enable=1&ssid=a\"b&channel=6",                          // a quote
      "set_wifi.cgi?enable=yes&ssid=ok&channel=6",                          // not a number
      "set_wifi.cgi?enable=1&ssid=ok&channel=99999999999",                  // beyond 32 bits
  };
  // For each bad request neither the ssid nor the enable flag changes, even when only a later
  // field is at fault, so nothing is stored until every field passes.
  for (const std::string& request : cases) {
    SCOPED_TRACE(request);
    EXPECT_EQ(Ask(device, request + login), kRefused);
    EXPECT_EQ(device.Setting("wifi_ssid"), "");
    EXPECT_EQ(device.Setting("wifi_enable"), "0");
  }
  // 63 characters is the longest ssid taken, one below the refused case, and a negative channel
  // fits in 32 bits and is kept as given.
  EXPECT_EQ(Ask(device, "set_wifi.cgi?enable=1&ssid=" + std::string(63, 's') + "&channel=-6" + login), kOk);
  EXPECT_EQ(device.Setting("wifi_ssid"), std::string(63, 's'));
  EXPECT_EQ(device.Setting("wifi_channel"), "-6");
  // set_default puts the stored settings back, so the ssid is empty again.
  EXPECT_EQ(Ask(device, "set_default.cgi?" + login), kOk);
  EXPECT_EQ(device.Setting("wifi_ssid"), "");
}

TEST(SimWvr, AnAccessoryValueCodesItsEntryAndAClearEmptiesIt) {
  SimWvrDevice device;
  const std::string login = "&user=admin&pwd=&";
  // The entry is addressed by zone 1 and sit 2, and "%20" in the alias is decoded to a space.
  EXPECT_EQ(Ask(device, "set_alarm_value.cgi?clear=0&modulevalue=1311&zone=1&sit=2&modulealias=Front%20door" + login),
            kOk);
  EXPECT_EQ(device.Setting("alarmcam[1][2]"), "2");
  EXPECT_EQ(device.Setting("alarmkey[1][2]"), "1311");
  EXPECT_EQ(device.Setting("alarmalias[1][2]"), "Front door");
  // A clear resets the entry's cam value to "0" and empties its alias.
  EXPECT_EQ(Ask(device, "set_alarm_value.cgi?clear=1&modulevalue=1311&zone=1&sit=2&modulealias=" + login), kOk);
  EXPECT_EQ(device.Setting("alarmcam[1][2]"), "0");
  EXPECT_EQ(device.Setting("alarmalias[1][2]"), "");
}

TEST(SimWvr, RecordSearchAndTheDisk) {
  SimWvrDevice device;
  const std::string login = "&user=admin&pwd=&";
  // The answer is read as a number right after the "var record_num0=" prefix, so this relies on
  // the reply starting with that text.
  const auto count = [&](const std::string& query) {
    const std::string answer = Ask(device, "get_record_file.cgi?" + query + login);
    return atoi(answer.c_str() + strlen("var record_num0="));
  };
  // The device starts with eight seeded files; the filters below narrow them by channel, by alarm
  // type and by a start/end date window.
  EXPECT_EQ(count("channel=-1&alarmtype=0&startdate=0&enddate=0"), 8);
  EXPECT_EQ(count("channel=3&alarmtype=0&startdate=0&enddate=0"), 2);
  EXPECT_EQ(count("channel=4&alarmtype=32&startdate=0&enddate=0"), 4);
  EXPECT_EQ(count("channel=-1&alarmtype=0&startdate=1704067200&enddate=1704067210"), 1);
  // Mode 4 lists every channel's files, whatever channel it names.
  EXPECT_EQ(count("mode=0&channel=0&alarmtype=0&startdate=1704067200&enddate=1704074399"), 2);
  EXPECT_EQ(count("mode=4&channel=0&alarmtype=0&startdate=1704067200&enddate=1704074399"), 4);
  const auto& files = device.Recordings();
  ASSERT_EQ(files.size(), 8u);
  for (const auto& f : files) {
    ASSERT_FALSE(f.frame_offsets.empty());
    EXPECT_EQ(f.bytes[4], 0) << "a file begins with a key frame";
  }
  EXPECT_EQ(device.Setting("harddisk0status"), "1");
  // Formatting removes every file, so the search that follows finds none.
  EXPECT_EQ(Ask(device, "set_formathd.cgi?initialdisk=1&partition=0&createfile=0" + login), kOk);
  EXPECT_EQ(count("channel=-1&alarmtype=0&startdate=0&enddate=0"), 0);
  EXPECT_EQ(device.Setting("harddisk0status"), "10") << "the first partition is ready";
}

// Every command the client can build is one the recorder knows.
TEST(SimWvr, KnowsEveryCommandOfTheClient) {
  SimWvrDevice device;
  CAPNasPacket packet;
  packet.SetUser("admin", "");
  int known = 0;
  for (const NasCommandInfo& row : NasCommandTable()) {
    SCOPED_TRACE(row.cgi);
    // Each command is built from an all-zero record of the size its table row gives, which must
    // succeed for every row.
    std::vector<uint8_t> record(static_cast<size_t>(row.request_size), 0);
    char text[kNasRequestCapacity];
    int length = 0;
    ASSERT_EQ(packet.BuildCommand(row.code, record.data(), row.request_size, text, sizeof(text),
                                  &length), 1);
    std::string_view target(text, static_cast<size_t>(length));
    // The built text is an HTTP request line; dropping "GET " and everything from the first space
    // leaves the target alone.
    if (target.substr(0, 4) == "GET ") target.remove_prefix(4);
    const SimWvrRequest request = SimWvrRequest::Parse(target.substr(0, target.find(' ')));
    if (SimWvrDevice::IsStreamCgi(request.cgi)) continue;
    EXPECT_TRUE(device.HandleCommand(request).has_value());
    ++known;
  }
  // Exactly one table row is a stream cgi and skipped; every other row must get an answer.
  EXPECT_EQ(known, static_cast<int>(NasCommandTable().size()) - 1);
}

TEST(SimWvr, ToneBlocksDecodeToTheirTone) {
  // One 512-byte block is decoded into 1024 samples, checked against the tone the block stands
  // for.
  const std::vector<uint8_t> block = peers::wvr::ToneBlock(1, 3);
  ASSERT_EQ(block.size(), 512u);
  int16_t pcm[1024];
  AdpcmDecodeBlock(block.data(), block.size(), pcm);
  double signal = 0, noise = 0;
  for (int i = 0; i < 1024; ++i) {
    // The second argument 3 places the block at sample 3*1024 of an 8000 Hz stream, so its
    // reference sine starts at that time.
    const double t = (3 * 1024 + i) / 8000.0;
    const double want = 8000.0 * std::sin(2 * M_PI * 500.0 * t);
    signal += want * want;
    noise += (pcm[i] - want) * (pcm[i] - want);
  }
  // The signal-to-noise ratio must exceed 20 dB, meaning the error energy stays below one
  // hundredth of the tone's energy.
  EXPECT_GT(10 * std::log10(signal / noise), 20.0);
}

TEST(SimWvr, ListensOnLoopbackOnlyAndAnswersUnknownCgisWith404) {
  SimWvrDevice device;
  peers::SimWvrLanServer server(device);
  // Only the numeric loopback address is accepted; the wildcard, another address and a host name
  // are all refused.
  EXPECT_FALSE(server.Start("0.0.0.0"));
  EXPECT_FALSE(server.Start("10.0.0.1"));
  EXPECT_FALSE(server.Start("localhost"));
  ASSERT_TRUE(server.Start("127.0.0.1"));
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(server.port());
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
  const std::string request = "GET /nothing.cgi?&user=admin&pwd=& HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  char answer[256] = {};
  // With MSG_WAITALL this returns once 255 bytes arrive or the server closes the connection,
  // whichever is first.
  ASSERT_GT(recv(fd, answer, sizeof(answer) - 1, MSG_WAITALL), 0);
  // rfind at position 0 tests that the reply starts with the 404 status line.
  EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 404", 0), 0u);
  close(fd);
  server.Stop();
}

}  // namespace
