// The clock, ONVIF/RTSP and access-point pages: with a fake camera the
// rows, the picks and what Done (and the clock's phone sync) writes; end to
// end with the simulated camera over the LAN, each page's writes as the
// camera receives them and the page opened again. Pictures go to
// build/pictures/app/settings/.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kit/form_text.h"
#include "app/kit/option_page.h"
#include "app/kit/option_tables.h"
#include "app/kit/settings_cells.h"
#include "app/settings/device_clock_controller.h"
#include "app/settings/onvif_ap_pages.h"
#include "app/settings/settings_menus.h"
#include "app/settings/settings_screens.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_commands.h"
#include "testing/fakes/record_of.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/app/settings/camera_lan_sim.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

using fakes::RecordOf;

using settings_test::ValueOf;

int OptionRowOf(OptionTable table, int32_t value) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].value == value) return static_cast<int>(i);
  }
  return -1;
}

const int kBeijingRow = OptionRowOf(TimeZoneOptionTable, -28800);

// ---------------------------------------------------------------- with a fake camera

class CameraPagesTest : public settings_test::FakeCameraPages {
 protected:
  void SetUp() override { AddCamera(); }
  void Pick(QVTSettingsForm& page, ui::IndexPath path, int option_row) {
    world_.driver().SelectRow(*page.table(), path.section, path.row);
    world_.driver().FinishAnimations();
    ASSERT_NE(dynamic_cast<QVTSetUpOptionController*>(stack_.Top()), nullptr);
    world_.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, option_row);
    world_.driver().FinishAnimations();
    ASSERT_EQ(stack_.Top(), &page);
  }
};

tag_STRU_DATETIME_PARAMS Clock(int32_t now, int32_t tz, const char* server) {
  tag_STRU_DATETIME_PARAMS t{};
  t.now = now;
  t.tz = tz;
  t.ntp_enable = 1;
  std::strcpy(t.ntp_svr, server);
  t.dst_enable = 1;
  t.dst_time = 7;
  return t;
}

TEST(ClockTextTest, DeviceTimeZoneLabelsAndTheDateHelpers) {
  // DeviceTimeText subtracts tz from the time: 0 - (-28800) = 28800 s, which is 08:00 on the first
  // day; an offset of 3600 instead moves the clock back into the previous day.
  EXPECT_EQ(QVTDeviceClockController::DeviceTimeText(0, -28800), "1970-01-01 08:00:00");
  EXPECT_EQ(QVTDeviceClockController::DeviceTimeText(1'700'000'000, 0), "2023-11-14 22:13:20");
  EXPECT_EQ(QVTDeviceClockController::DeviceTimeText(0, 3600), "1969-12-31 23:00:00");
  EXPECT_EQ(QVTDeviceClockController::GetTimeZone(-28800), "loc_BeijingSingaporeTaipei");
  // An offset with no table entry gets an empty label rather than the nearest zone.
  EXPECT_EQ(QVTDeviceClockController::GetTimeZone(12345), "");
  // The last three days are not real dates (29 February 1900, month 13, 31 April), and for these
  // calculateWeek gives an empty name; 29 February 2000 is a real date because 2000 is a leap
  // year.
  const struct {
    int y, m, d;
    const char* day;
  } days[] = {{1970, 1, 1, "Thu"}, {2000, 2, 29, "Tue"}, {2024, 12, 1, "Sun"}, {1900, 2, 29, ""}, {2023, 13, 1, ""},
              {2023, 4, 31, ""}};
  for (const auto& c : days) {
    EXPECT_EQ(QVTDeviceClockController::calculateWeek(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
  }
  // judgmentMonth takes months numbered from 1, so 0 and 13 fall outside the range and give "".
  EXPECT_EQ(QVTDeviceClockController::judgmentMonth(1), "Jan");
  EXPECT_EQ(QVTDeviceClockController::judgmentMonth(12), "Dec");
  EXPECT_EQ(QVTDeviceClockController::judgmentMonth(0), "");
  EXPECT_EQ(QVTDeviceClockController::judgmentMonth(13), "");
}

TEST_F(CameraPagesTest, ClockShowsTheRecordAndDoneWritesTheEditsWithTheTimeGoneBy) {
  auto page = Open<QVTDeviceClockController>();
  // Opening the page sends one read of the date record, and the page waits until the answer
  // arrives.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8214"});
  // With no record yet, neither Done nor the phone-sync button has anything to write, so both send
  // nothing.
  Done();
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u) << "inert while waiting";
  page->TimeButtonClick();
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u) << "the sync too";

  // The answer is read at epoch 0 with offset -28800; read_at marks its arrival, and the page
  // counts elapsed time from that moment.
  Answer(&QVTIpcParamDelegate::DeviceDateParam, Clock(0, -28800, "pool.lan"));
  const auto read_at = world_.clock().Now();
  ASSERT_EQ(page->table()->NumberOfRows(0), 5);
  EXPECT_EQ(page->RowAt({0, 0})->ShownTitle(), Localized("loc_DeviceTime"));
  EXPECT_EQ(ValueOf(*page, {0, 0}), "1970-01-01 08:00:00");
  EXPECT_EQ(ValueOf(*page, {0, 1}), Localized("loc_BeijingSingaporeTaipei"));
  EXPECT_EQ(ValueOf(*page, {0, 3}), "pool.lan");
  // The time row shows the answered value as a snapshot; it is not a running clock.
  world_.clock().Advance(5s);
  EXPECT_EQ(ValueOf(*page, {0, 0}), "1970-01-01 08:00:00") << "does not advance";
  world_.driver().SavePicture(settings_test::PictureDir() / "clock_page.png");

  // Picking the option whose value is 0 sets tz in the page's own record as soon as the list pops.
  Pick(*page, {0, 1}, OptionRowOf(TimeZoneOptionTable, 0));
  EXPECT_EQ(page->Time().tz, 0);
  // The label of NTP option 1 is copied into ntp_svr as text.
  Pick(*page, {0, 3}, 1);
  EXPECT_EQ(FieldText(page->Time().ntp_svr), NtpServerOptionTable[1].label);
  // Switch tag 1 is the NTP switch; turning it off clears ntp_enable.
  world_.driver().Toggle("TableView/Switch#1");
  EXPECT_EQ(page->Time().ntp_enable, 0);
  world_.clock().Advance(30s);
  // The pages pushed and popped for the picks took their time too.
  const auto gone_by = std::chrono::floor<std::chrono::seconds>(world_.clock().Now() - read_at).count();
  EXPECT_GE(gone_by, 35);
  Done();
  ASSERT_EQ(camera_->CallsOf("SetParam").size(), 1u);
  // rfind with position 0 only matches at the start, so this checks that the call line begins with
  // that prefix.
  EXPECT_EQ(camera_->CallsOf("SetParam")[0].rfind("SetParam 8213 84", 0), 0u);
  const auto written = RecordOf<tag_STRU_DATETIME_PARAMS>(camera_->SetRecords()[0]);
  // The page writes the read time plus the whole seconds elapsed since the answer: 0 + gone_by.
  EXPECT_EQ(written.now, gone_by) << "read at 0, written that much later";
  EXPECT_EQ(written.tz, 0);
  EXPECT_EQ(written.ntp_enable, 0);
  EXPECT_STREQ(written.ntp_svr, NtpServerOptionTable[1].label);
  // The page has no rows for the DST fields, so they go back exactly as they were answered.
  EXPECT_EQ(written.dst_enable, 1);
  EXPECT_EQ(written.dst_time, 7);
  // Done pops the page back to the root once the write is sent.
  EXPECT_EQ(stack_.Depth(), 1u);
}

// A camera may answer the date with a longer record: the page reads its
// own first bytes, and what it writes back is the record's own length.
TEST_F(CameraPagesTest, ClockReadsALongerDateAnswerByItsFirstBytes) {
  auto page = Open<QVTDeviceClockController>();
  const tag_STRU_DATETIME_PARAMS clock = Clock(0, -28800, "pool.lan");
  // A valid record followed by 16 extra bytes of 0xAB; if the page parsed past its own size, the
  // shown values or the length it writes would change.
  std::vector<uint8_t> longer(sizeof clock + 16, 0xAB);
  std::memcpy(longer.data(), &clock, sizeof clock);
  // PlayRawAnswer passes the bytes through as they are, unlike Answer's typed record, and running
  // until idle lets the page handle them.
  fakes::OnWorkerThread([&] { camera_->PlayRawAnswer(CGI_GET_PARAMS_DATETIME, longer); });
  world_.driver().RunUntilIdle();
  ASSERT_FALSE(page->IsWaiting());
  EXPECT_EQ(ValueOf(*page, {0, 0}), "1970-01-01 08:00:00");
  EXPECT_EQ(ValueOf(*page, {0, 3}), "pool.lan");
  Done();
  ASSERT_EQ(camera_->CallsOf("SetParam").size(), 1u);
  EXPECT_EQ(camera_->CallsOf("SetParam")[0].rfind("SetParam 8213 84", 0), 0u);
}

TEST_F(CameraPagesTest, ClockKeepsAZoneWithoutARowAndTheSyncWritesThePhonesTime) {
  auto page = Open<QVTDeviceClockController>();
  // The phone's offset is fixed at 19800 s east (5 h 30 min), so the tz that the sync writes is
  // known in advance.
  page->SetZoneOffset([](std::chrono::system_clock::time_point) { return 5 * 3600 + 1800; });
  // Zone 12345 has no row, so the zone row shows empty while the record still holds the value.
  Answer(&QVTIpcParamDelegate::DeviceDateParam, Clock(1000, 12345, "pool.lan"));
  EXPECT_EQ(ValueOf(*page, {0, 1}), "");
  Pick(*page, {0, 3}, 3);
  Pick(*page, {0, 1}, kBeijingRow);
  // The sync button writes straight away, without Done, and then pops the page.
  world_.driver().Tap("TableView/Button[loc_LocalTiming]");
  // The phone's time when it was written (the page's pop then takes its time).
  const auto wall = std::chrono::floor<std::chrono::seconds>(world_.clock().WallNow().time_since_epoch());
  world_.driver().FinishAnimations();
  ASSERT_EQ(camera_->CallsOf("SetParam").size(), 1u);
  const auto sync = RecordOf<tag_STRU_DATETIME_PARAMS>(camera_->SetRecords()[0]);
  // The sync writes the phone's wall time in whole seconds and the negated phone offset (19800 →
  // -19800), turns NTP on with the server currently shown, and zeroes both DST fields.
  EXPECT_EQ(sync.now, wall.count());
  EXPECT_EQ(sync.tz, -19800);
  EXPECT_EQ(sync.ntp_enable, 1);
  EXPECT_STREQ(sync.ntp_svr, NtpServerOptionTable[3].label) << "the server shown";
  EXPECT_EQ(sync.dst_enable, 0);
  EXPECT_EQ(sync.dst_time, 0);
  EXPECT_EQ(stack_.Depth(), 1u);
  // The sync builds its own record, so the Beijing zone picked on the page stays in the page
  // record even though -19800 was written.
  EXPECT_EQ(page->Time().tz, -28800) << "the page's record is left as edited";
}

TEST_F(CameraPagesTest, OnvifDoneWaitsForBothAnswersAndWritesRtspFirst) {
  auto page = Open<QVTOnvifSetUpController>();
  // Two reads are sent, one per record, and the page shows its rows as soon as either answer
  // arrives.
  EXPECT_EQ(camera_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 9993", "GetParam 9995"}));
  // The ONVIF answer alone turns switch tag 2 on; switch tag 1 stays off because its record has
  // not arrived yet.
  Answer(&QVTIpcParamDelegate::OnvifParam, tagSTRU_ONVIF_PARAM{1});
  EXPECT_FALSE(page->IsWaiting()) << "either answer shows the rows";
  EXPECT_TRUE(world_.driver().Get<ui::Switch>("TableView/Switch#2").on());
  EXPECT_FALSE(world_.driver().Get<ui::Switch>("TableView/Switch#1").on());
  Done();
  // Done holds back until both records are in, because the RTSP write carries the account details;
  // until then the page stays on top.
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u) << "the RTSP account is not known yet";
  EXPECT_EQ(stack_.Top(), page.get());

  tagSTRU_RTSP_PARAM rtsp{};
  rtsp.port = 554;
  std::strcpy(rtsp.user, "viewer");
  std::strcpy(rtsp.pwd, "s3cret");
  Answer(&QVTIpcParamDelegate::RtspParam, rtsp);
  // The camera answered port 554, yet the port field shows 10554 and is disabled, and 10554 is the
  // value later written.
  EXPECT_EQ(Field(3).text(), "10554");
  EXPECT_FALSE(Field(3).enabled());
  world_.driver().SavePicture(settings_test::PictureDir() / "onvif_page.png");
  Done();
  // The RTSP record is written before the ONVIF record; RTSP enable is 0 because its switch stayed
  // off, while the user and password pass through unchanged.
  EXPECT_EQ(camera_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 9996 136", "SetParam 9994 4"}));
  const auto written = RecordOf<tagSTRU_RTSP_PARAM>(camera_->SetRecords()[0]);
  EXPECT_EQ(written.port, 10554);
  EXPECT_EQ(written.enable, 0);
  EXPECT_STREQ(written.user, "viewer");
  EXPECT_STREQ(written.pwd, "s3cret");
  EXPECT_EQ(RecordOf<tagSTRU_ONVIF_PARAM>(camera_->SetRecords()[1]).enable, 1);
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(CameraPagesTest, OnvifOnTurnsRtspOnAndEachSwitchIsWritten) {
  const struct {
    std::vector<int> toggles;  // switch tags, in order
    int32_t onvif, rtsp;
  } cases[] = {
      {{2}, 1, 1},        // ONVIF on: RTSP on too
      {{2, 2}, 0, 1},     // and off again: RTSP stays
      {{2, 1}, 1, 0},     // RTSP alone off is written
      {{1}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.toggles));
    auto page = Open<QVTOnvifSetUpController>();
    // Each case starts with both switches off and both answers already in.
    Answer(&QVTIpcParamDelegate::OnvifParam, tagSTRU_ONVIF_PARAM{0});
    Answer(&QVTIpcParamDelegate::RtspParam, tagSTRU_RTSP_PARAM{});
    for (int tag : c.toggles) world_.driver().Toggle("TableView/Switch#" + std::to_string(tag));
    EXPECT_EQ(world_.driver().Get<ui::Switch>("TableView/Switch#1").on(), c.rtsp != 0);
    // The fake camera keeps the records from earlier cases, so this case's two writes start at
    // index `before`.
    const size_t before = camera_->SetRecords().size();
    Done();
    // Every case writes both records, the RTSP record first and then the ONVIF record.
    ASSERT_EQ(camera_->SetRecords().size(), before + 2);
    EXPECT_EQ(RecordOf<tagSTRU_RTSP_PARAM>(camera_->SetRecords()[before]).enable, c.rtsp);
    EXPECT_EQ(RecordOf<tagSTRU_ONVIF_PARAM>(camera_->SetRecords()[before + 1]).enable, c.onvif);
  }
}

TEST_F(CameraPagesTest, AccessPointPickAndFieldsGoBackWhole) {
  auto page = Open<QVTAPParametersController>();
  // One read is sent; encrypt value 9 has no option row, and the port has no row on the form, so
  // both test what the page leaves alone.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 9987"});
  tag_STRU_APWIFI_PARAM ap{};
  ap.apwifi_encrypt = 9;
  ap.apswifi_port = 8080;
  std::strcpy(ap.apwifi_ssid, "CAM-AP");
  Answer(&QVTIpcParamDelegate::APWifiParam, ap);
  // Seven rows: the encryption pick, then six text fields tagged 1 to 6 from SSID to end address.
  ASSERT_EQ(page->table()->NumberOfRows(0), 7);
  EXPECT_EQ(page->RowAt({0, 1})->ShownTitle(), "SSID:");
  EXPECT_EQ(page->RowAt({0, 6})->ShownTitle(), Localized("loc_EndAddress") + ":");
  EXPECT_EQ(ValueOf(*page, {0, 0}), "") << "no row for 9";
  // Tag 2, the key, hides its text; tag 5, the start address, uses the numbers-and-punctuation
  // keyboard.
  EXPECT_TRUE(Field(2).secure_text_entry());
  EXPECT_EQ(Field(5).keyboard_type(), ui::KeyboardType::kNumbersAndPunctuation);
  // Option row 4 carries encrypt value 4, shown as WPA2-PSK AES.
  Pick(*page, {0, 0}, 4);
  EXPECT_EQ(page->APParam().apwifi_encrypt, 4);
  EXPECT_EQ(ValueOf(*page, {0, 0}), "WPA2-PSK AES");
  // Scrolls back to the top so the picture shows the first rows after the pick.
  page->table()->SetContentOffset({0, 0});
  world_.driver().SavePicture(settings_test::PictureDir() / "access_point_page.png");
  // The key holds spaces and an '&', which must reach the record unchanged.
  const char* texts[] = {"Porch AP", "k3y & more", "10.0.0.1", "255.255.255.0", "10.0.0.100", "10.0.0.200"};
  for (int tag = 1; tag <= 6; ++tag) Retype(tag, texts[tag - 1]);
  Done();
  // Done sends one write of the whole record, keeping port 8080 and the picked encryption along
  // with the six texts.
  ASSERT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 9988 264"});
  const auto w = RecordOf<tag_STRU_APWIFI_PARAM>(camera_->SetRecords()[0]);
  EXPECT_EQ(w.apwifi_encrypt, 4);
  EXPECT_EQ(w.apswifi_port, 8080);
  EXPECT_STREQ(w.apwifi_ssid, texts[0]);
  EXPECT_STREQ(w.apwifi_key, texts[1]);
  EXPECT_STREQ(w.apwifi_ipaddr, texts[2]);
  EXPECT_STREQ(w.apwifi_mask, texts[3]);
  EXPECT_STREQ(w.apwifi_startip, texts[4]);
  EXPECT_STREQ(w.apwifi_endip, texts[5]);
}

TEST_F(CameraPagesTest, TheMenuOpensClockSdCardAndOnvifAndTheKeyOpensTheAccessPoint) {
  // The device set-up menu for a plain camera; rows 3, 7 and 8 must push real forms with these
  // title keys.
  auto menu = std::make_shared<QVTDeviceSetUpController>(world_.services(), 0, kDeviceCamera);
  stack_.Push(menu);
  const struct {
    int row;
    const char* title;
  } rows[] = {{3, "loc_TimeSetup"}, {7, "loc_SDcardSetup"}, {8, "loc_OnvifSetup"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.title);
    world_.driver().SelectRow(*menu->table(), 0, r.row);
    world_.driver().FinishAnimations();
    auto* page = dynamic_cast<QVTSettingsForm*>(stack_.Top());
    ASSERT_NE(page, nullptr) << "not a placeholder";
    EXPECT_EQ(page->options().title_key, r.title);
    stack_.Pop();
  }
  // The access-point page is built from its screen key rather than from a menu row.
  auto ap = MakeSettingsScreen(SettingsScreen::kAPParameters, world_.services(), 0);
  EXPECT_NE(dynamic_cast<QVTAPParametersController*>(ap.get()), nullptr);
}

// ---------------------------------------------------------------- end to end

namespace sim = peers::sim_camera;

class CameraPagesSim : public settings_test::CameraLanSim {
 protected:
  // Follows the same path as the fake-camera Pick, but without the final check that the page is
  // back on top.
  void Pick(QVTSettingsForm& page, ui::IndexPath path, int option_row) {
    world_.driver().SelectRow(*page.table(), path.section, path.row);
    world_.driver().FinishAnimations();
    ASSERT_NE(dynamic_cast<QVTSetUpOptionController*>(stack_.Top()), nullptr);
    world_.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, option_row);
    world_.driver().FinishAnimations();
  }
  // The requests of `cgi` the camera took, in order.
  std::vector<std::string> Requests(const std::string& cgi) {
    // Lines come in the camera's log order, preset requests included, and a line counts when it
    // contains `cgi` anywhere.
    std::vector<std::string> out;
    for (const std::string& line : camera_->LogLines()) {
      if (line.find(cgi) != std::string::npos) out.push_back(line);
    }
    return out;
  }
  // The number after "key=" in a request line.
  static int64_t Arg(const std::string& line, const std::string& key) {
    // Looks for "&key=" first, then "?key=", and +1 steps past the separator. When neither is
    // found, find returns npos and npos + 1 wraps to 0, so at == 0 means the key is absent.
    // Example: in "x.cgi?tz=-28800&now=5" with key "tz", at points at 't', the substring at at + 3
    // is "-28800&now=5", and stoll stops at '&', giving -28800.
    const size_t at = line.find("&" + key + "=") != std::string::npos ? line.find("&" + key + "=") + 1
                                                                     : line.find("?" + key + "=") + 1;
    if (at == 0) return INT64_MIN;
    return std::stoll(line.substr(at + key.size() + 1));
  }
};

TEST_F(CameraPagesSim, ClockZoneDoneAndPhoneSync) {
  // The preset sets the camera's state through its own set request, which is logged, so the page's
  // write is the second such request.
  Preset("set_datetime.cgi?tz=0&ntp_enable=0&ntp_svr=pool.lan&dst_enable=0&dst_time=0");
  // opening and opened bracket the read, so the time since the answer lies between the time since
  // opened and the time since opening.
  const auto opening = world_.clock().Now();
  auto page = Open<QVTDeviceClockController>();
  const auto opened = world_.clock().Now();
  const int32_t read = page->Time().now;
  Pick(*page, {0, 1}, kBeijingRow);
  world_.clock().Advance(30s);
  // The answer came while the page slid in or once it was in: the time
  // gone by since lies between.
  const auto seconds = [&](qvt::Clock::TimePoint since) {
    return std::chrono::floor<std::chrono::seconds>(world_.clock().Now() - since).count();
  };
  const int64_t least = seconds(opened), most = seconds(opening);
  EXPECT_GE(least, 30);
  Done();
  ASSERT_TRUE(camera_->AwaitLog("set_datetime.cgi", 2));
  const auto sets = Requests("set_datetime.cgi");
  ASSERT_EQ(sets.size(), 2u) << "the preset and the page's";
  EXPECT_EQ(Arg(sets[1], "tz"), -28800);
  // The written now is the read time plus the elapsed whole seconds, which must fall inside those
  // bounds.
  EXPECT_GE(Arg(sets[1], "now"), int64_t{read} + least);
  EXPECT_LE(Arg(sets[1], "now"), int64_t{read} + most);
  // A request is logged before the camera applies it, so the test waits for the setting itself.
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingNumber("tz") == -28800; }, 10s));
  EXPECT_EQ(camera_->SettingText("ntp_svr"), "pool.lan");

  // Opened again: the zone saved; then the phone's time.
  page.reset();
  auto again = Open<QVTDeviceClockController>();
  EXPECT_EQ(again->Time().tz, -28800);
  EXPECT_EQ(ValueOf(*again, {0, 1}), Localized("loc_BeijingSingaporeTaipei"));
  world_.driver().SavePicture(settings_test::PictureDir() / "clock_sim.png");
  // An offset of 2 h east must be written as tz -7200.
  again->SetZoneOffset([](std::chrono::system_clock::time_point) { return 2 * 3600; });
  world_.driver().Tap("TableView/Button[loc_LocalTiming]");
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingNumber("tz") == -7200; }, 10s));
  // The sync turns NTP on and DST off, and keeps the server that was saved before.
  EXPECT_EQ(camera_->SettingNumber("ntp_enable"), 1);
  EXPECT_EQ(camera_->SettingNumber("dst_enable"), 0);
  EXPECT_EQ(camera_->SettingText("ntp_svr"), "pool.lan");
}

TEST_F(CameraPagesSim, OnvifWritesRtspThenOnvifThenTheCameraReboots) {
  Preset("set_rtsp.cgi?rtspenable=0&rtspport=554&rtspuser=viewer&rtsppwd=s3cret");
  Preset("set_onvif.cgi?onvifenable=0");
  // The RTSP answer does not come: Done sends nothing.
  camera_->SetAnswerOverride("get_rtsp.cgi", "var nothing=1;\r\n");
  {
    auto page = Open<QVTOnvifSetUpController>();
    ASSERT_TRUE(camera_->AwaitLog("get_rtsp.cgi"));
    world_.driver().Toggle("TableView/Switch#2");
    Done();
    // The predicate is never true, so this only runs the loop for 200 ms to let any stray write
    // land.
    world_.RunUntil([] { return false; }, 200ms);
    EXPECT_EQ(Requests("set_rtsp.cgi").size(), 1u) << "the preset only";
    EXPECT_EQ(Requests("set_onvif.cgi").size(), 1u);
    EXPECT_EQ(stack_.Top(), page.get());
    stack_.Pop();
  }
  // An empty override restores the simulated camera's normal answer.
  camera_->SetAnswerOverride("get_rtsp.cgi", "");
  auto page = Open<QVTOnvifSetUpController>();
  ASSERT_TRUE(world_.RunUntil([&] { return page->HasBothAnswers(); }, 10s));
  world_.driver().Toggle("TableView/Switch#2");
  Done();
  // Waiting for the reboot means both writes were taken before it.
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->Reboots() == 1; }, 10s));
  std::vector<std::string> order;
  // Collects the matching cgi names in log order; the two presets come first.
  for (const std::string& line : camera_->LogLines()) {
    for (const char* cgi : {"set_rtsp.cgi", "set_onvif.cgi", "reboot.cgi"}) {
      if (line.find(cgi) != std::string::npos) order.push_back(cgi);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"set_rtsp.cgi", "set_onvif.cgi", "set_rtsp.cgi", "set_onvif.cgi",
                                             "reboot.cgi"}));
  const auto rtsp = Requests("set_rtsp.cgi");
  EXPECT_EQ(Arg(rtsp.back(), "rtspport"), 10554);
  EXPECT_EQ(camera_->SettingText("rtspuser"), "viewer");
  EXPECT_EQ(camera_->SettingText("rtsppwd"), "s3cret");
  page.reset();
  // After the reboot a new page reads ONVIF on, RTSP on (switched on by the ONVIF rule) and port
  // 10554.
  auto again = Open<QVTOnvifSetUpController>();
  ASSERT_TRUE(world_.RunUntil([&] { return again->HasBothAnswers(); }, 10s));
  EXPECT_EQ(again->OnvifParam().enable, 1);
  EXPECT_EQ(again->rtspParam().enable, 1);
  EXPECT_EQ(again->rtspParam().port, 10554);
  EXPECT_TRUE(world_.driver().Get<ui::Switch>("<QVTOnvifSetUpController>/TableView/Switch#1").on());
  world_.driver().SavePicture(settings_test::PictureDir() / "onvif_sim.png");
}

TEST_F(CameraPagesSim, AccessPointRoundTrip) {
  // The preset sets port 80 and empty addresses, so every text typed below is a real change.
  Preset("set_apwifi.cgi?apwifi_encrypt=0&apswifi_port=80&apwifi_key=&apwifi_ssid=CAM&apwifi_ipaddr=&apwifi_mask="
         "&apwifi_startip=&apwifi_endip=");
  auto page = Open<QVTAPParametersController>();
  Pick(*page, {0, 0}, 4);
  const char* texts[] = {"Porch AP", "k3y & more", "10.0.0.1", "255.255.255.0", "10.0.0.100", "10.0.0.200"};
  // Each field is edited through the keyboard the way a user would: tap to focus, delete back to
  // empty, type, then press return to commit.
  for (int tag = 1; tag <= 6; ++tag) {
    ui::TextField& field = world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag));
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, texts[tag - 1]);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  Done();
  // The end address is the last field written, so the test waits for it before checking the rest.
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingText("apwifi_endip") == texts[5]; }, 10s));
  EXPECT_EQ(camera_->SettingNumber("apwifi_encrypt"), 4);
  // The port has no row on the page and comes back as preset.
  EXPECT_EQ(camera_->SettingNumber("apswifi_port"), 80);
  page.reset();
  auto again = Open<QVTAPParametersController>();
  EXPECT_EQ(ValueOf(*again, {0, 0}), "WPA2-PSK AES");
  EXPECT_STREQ(again->APParam().apwifi_ssid, texts[0]);
  EXPECT_STREQ(again->APParam().apwifi_key, texts[1]);
  EXPECT_STREQ(again->APParam().apwifi_ipaddr, texts[2]);
  EXPECT_STREQ(again->APParam().apwifi_mask, texts[3]);
  EXPECT_STREQ(again->APParam().apwifi_startip, texts[4]);
  EXPECT_STREQ(again->APParam().apwifi_endip, texts[5]);
  world_.driver().SavePicture(settings_test::PictureDir() / "access_point_sim.png");
}

}  // namespace
