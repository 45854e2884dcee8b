// The camera object's connection and commands: the login record it hands
// the client, start and stop, background entry, parameter requests and the
// answer table that passes a record on only when code and length match.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "sdk/camera/camera_commands.h"

namespace {

using qvt::QVTCamera;
using qvt_test::CameraTest;

// Records the name of every parameter method that is called.
class ParamRecorder : public qvt::QVTIpcParamDelegate {
 public:
  // Method names in call order, so a test can check both which method ran and how many times.
  std::vector<std::string> calls;
  std::string md5;
  int32_t second = 0;  // the second argument of the two-argument methods
  // Runs inside UserInfoParam, so a test can read camera state while the delegate call is still in
  // progress.
  std::function<void()> during_user_info;

  // Records command, result and id in one string, so the expected text checks all three.
  void SetParamReturn(int32_t command, int32_t result, int32_t id) override {
    calls.push_back("SetParamReturn " + std::to_string(command) + " " + std::to_string(result) +
                    " " + std::to_string(id));
  }
  void NetworkParam(const tag_STRU_NETWORK_PARAMS&) override { calls.push_back("NetworkParam"); }
  void UserInfoParam(const tag_STRU_USER_INFO&) override {
    calls.push_back("UserInfoParam");
    if (during_user_info) during_user_info();
  }
  void DdnsParam(const tag_STRU_DDNS_PARAMS&) override { calls.push_back("DdnsParam"); }
  void FtpParam(const tag_STRU_FTP_PARAMS&) override { calls.push_back("FtpParam"); }
  void MailParam(const tag_STRU_MAIL_PARAMS&) override { calls.push_back("MailParam"); }
  void IndicatorParam(const tag_STRU_PTZ_PARAMS&) override { calls.push_back("IndicatorParam"); }
  void WifiParam(const tag_STRU_WIFI_PARAMS&) override { calls.push_back("WifiParam"); }
  void WifiListParam(const tag_STRU_WIFI_SEARCH_RESULT_LIST&) override {
    calls.push_back("WifiListParam");
  }
  void DeviceDateParam(const tag_STRU_DATETIME_PARAMS&) override {
    calls.push_back("DeviceDateParam");
  }
  void AlarmParam(const tag_STRU_ALARM_PARAMS&, int32_t id) override {
    calls.push_back("AlarmParam");
    second = id;
  }
  void RecordSchedule(const tag_STRU_RECORDSCH_PARAMS&) override {
    calls.push_back("RecordSchedule");
  }
  void CameraParam(const tag_STRU_CAMERA_PARAMS&) override { calls.push_back("CameraParam"); }
  void DeviceStatusParam(const tag_STRU_STATUS_PARAMS&, int32_t id) override {
    calls.push_back("DeviceStatusParam");
    second = id;
  }
  void APWifiParam(const tag_STRU_APWIFI_PARAM&) override { calls.push_back("APWifiParam"); }
  void OnvifParam(const tagSTRU_ONVIF_PARAM&) override { calls.push_back("OnvifParam"); }
  void RtspParam(const tagSTRU_RTSP_PARAM&) override { calls.push_back("RtspParam"); }
  void SnapshotArea(const uint8_t*, int32_t) override { calls.push_back("SnapshotArea"); }
  void AlarmCamParam(const tagSTRU_ALARM_CAM_LIST&, int32_t id) override {
    calls.push_back("AlarmCamParam");
    second = id;
  }
  void PushCert(const std::string& text, int32_t id) override {
    calls.push_back("PushCert");
    md5 = text;
    second = id;
  }
  void DBSoundParam(const tagSTRU_DOOR_BELL_VOICE_LANGUAGE&) override {
    calls.push_back("DBSoundParam");
  }
  void PasswordParam(const tagSTRU_DOOR_BELL_USER&) override { calls.push_back("PasswordParam"); }
  void AKTParam(const CameraWifiModuleStatus&) override { calls.push_back("AKTParam"); }
  void FillLightParam(const CameraSmartLightParam&) override { calls.push_back("FillLightParam"); }
  void PTZParam(const tagPresetStatusList&) override { calls.push_back("PTZParam"); }
  void WTSwitchParam(const tagWebTelnetOnOff&) override { calls.push_back("WTSwitchParam"); }
  void BuzzerParam(const tagParamBuzzer&) override { calls.push_back("BuzzerParam"); }
  void AlarmTime(const tagAlarmTimes&) override { calls.push_back("AlarmTime"); }
  void P2pUserParam(const tagP2PUser&) override { calls.push_back("P2pUserParam"); }
  void MessageRecord(const tagBatDoorStatus&) override { calls.push_back("MessageRecord"); }
  void areaAlarm(const tagAreaAlarmSwitch&) override { calls.push_back("areaAlarm"); }
};

// Records notifications as text. The id of each one is included, so a test can check which camera
// sent it.
class NotifyRecorder : public qvt::QVTDeviceNotify {
 public:
  std::vector<std::string> calls;
  void UpdateNotify(int32_t id, bool isStatus) override {
    calls.push_back("UpdateNotify " + std::to_string(id) + (isStatus ? " status" : " snapshot"));
  }
  void AlarmMessage(int32_t id, int32_t type, int32_t channel) override {
    calls.push_back("AlarmMessage " + std::to_string(id) + " " + std::to_string(type) + " " +
                    std::to_string(channel));
  }
  void UpdateAlarmArming(bool armed, int32_t id) override {
    calls.push_back(std::string("UpdateAlarmArming ") + (armed ? "1 " : "0 ") +
                    std::to_string(id));
  }
};

// One answer: its bytes handed to the camera's get callback, as the client
// does, through the started fake link.
void Answer(qvt_test::FakeCameraLink& link, int code, const void* data, int len) {
  // The link's callback takes a mutable pointer, so the const data is cast for the call.
  link.InvokeGetResult(code, const_cast<void*>(data), len);
}

// One table row: an answer code, the one length at which its record is passed on, and the method
// expected to receive it.
struct AnswerCase {
  int code;
  int size;
  const char* method;
};

// Every record answer with its record size and the one method it reaches.
const AnswerCase kRecordAnswers[] = {
    {8193, 332, "NetworkParam"},     {8195, 384, "UserInfoParam"},
    {8197, 272, "DdnsParam"},        {8199, 332, "FtpParam"},
    {8201, 524, "MailParam"},        {8209, 56, "IndicatorParam"},
    {8211, 812, "WifiParam"},        {8212, 6532, "WifiListParam"},
    {8214, 84, "DeviceDateParam"},   {8216, 148, "AlarmParam"},
    {8225, 120, "RecordSchedule"},   {8229, 136, "CameraParam"},
    {9985, 340, "DeviceStatusParam"}, {9987, 264, "APWifiParam"},
    {9993, 4, "OnvifParam"},         {9995, 136, "RtspParam"},
    {10003, 1316, "AlarmCamParam"},  {10012, 36, "DBSoundParam"},
    {10018, 64, "PasswordParam"},    {10029, 12, "AKTParam"},
    {10031, 24, "FillLightParam"},   {10042, 132, "PTZParam"},
    {10043, 8, "WTSwitchParam"},     {10046, 4, "BuzzerParam"},
    {10049, 448, "AlarmTime"},       {10054, 4, "P2pUserParam"},
    {10057, 28, "MessageRecord"},    {24837, 64, "areaAlarm"},
};

TEST_F(CameraTest, EachAnswerReachesExactlyItsMethodAndOnlyAtItsLength) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  qvt_test::FakeCameraLink& link = Link();
  ParamRecorder params;
  camera.setIpcParamDelegate(&params);
  // 8192 zero bytes cover the largest record in the table, 6532 bytes for code 8212.
  std::vector<uint8_t> buffer(8192, 0);

  for (const AnswerCase& c : kRecordAnswers) {
    params.calls.clear();
    Answer(link, c.code, buffer.data(), c.size);
    EXPECT_EQ(params.calls, std::vector<std::string>{c.method}) << c.code;

    // One byte short, one byte long and empty must all be dropped.
    for (int len : {c.size - 1, c.size + 1, 0}) {
      params.calls.clear();
      Answer(link, c.code, buffer.data(), len);
      // The date record may come longer than its 84 bytes.
      const bool longer_date = c.code == 8214 && len > c.size;
      EXPECT_EQ(params.calls.size(), longer_date ? 1u : 0u) << c.code << " length " << len;
    }
  }

  // Snapshots pass at any length, 0 included.
  for (int len : {0, 1, 5000}) {
    params.calls.clear();
    Answer(link, CGI_SNAPSHOT, buffer.data(), len);
    EXPECT_EQ(params.calls, std::vector<std::string>{"SnapshotArea"}) << len;
  }

  // Codes outside the table, and the device text, reach no method.
  for (int code : {8192, 8194, 9990, 9998 - 1, 10022, 10053, 20484, 99999}) {
    params.calls.clear();
    Answer(link, code, buffer.data(), 4);
    EXPECT_TRUE(params.calls.empty()) << code;
  }
  camera.setIpcParamDelegate(nullptr);
}

TEST_F(CameraTest, PushCertificateTextMustFillTheAnswer) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  ParamRecorder params;
  camera.setIpcParamDelegate(&params);

  const char md5[] = "0123456789abcdef0123456789abcdef";
  // Exactly 32 bytes, with the terminator not counted. The text passed on equals the whole answer.
  Answer(Link(), CGI_P2P_GET_FILE_MD5, md5, 32);
  EXPECT_EQ(params.calls, std::vector<std::string>{"PushCert"});
  EXPECT_EQ(params.md5, md5);
  // The second argument is the camera's own id.
  EXPECT_EQ(params.second, camera.ID());

  params.calls.clear();
  // Ten bytes with a zero at index 4. The text is shorter than the answer, so it is dropped.
  const char inner_zero[] = "0123\0" "56789";
  Answer(Link(), CGI_P2P_GET_FILE_MD5, inner_zero, 10);
  EXPECT_TRUE(params.calls.empty());

  // The client reports a missing checksum as an empty text.
  Answer(Link(), CGI_P2P_GET_FILE_MD5, "", 0);
  EXPECT_EQ(params.calls, std::vector<std::string>{"PushCert"});
  EXPECT_EQ(params.md5, "");
  camera.setIpcParamDelegate(nullptr);
}

TEST_F(CameraTest, AnswersWithSideEffectsOnTheDevice) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  qvt_test::FakeCameraLink& link = Link();
  ParamRecorder params;
  NotifyRecorder notify;
  camera.setIpcParamDelegate(&params);
  camera.setDelegate(&notify);

  // Auth: the third account must equal the stored login exactly, and the
  // delegate sees the record before Auth changes.
  tag_STRU_USER_INFO users{};
  strcpy(users.user3, "admin");
  strcpy(users.pwd3, "s3cret");
  // It starts true, so a passing check proves both that the hook ran and that Auth was still false
  // during the call.
  bool auth_during_call = true;
  params.during_user_info = [&] { auth_during_call = camera.Auth(); };
  Answer(link, CGI_GET_PARAMS_USERS, &users, sizeof(users));
  EXPECT_FALSE(auth_during_call);
  EXPECT_TRUE(camera.Auth());
  // Only the letter case differs, which is enough to make Auth false.
  strcpy(users.pwd3, "S3cret");
  Answer(link, CGI_GET_PARAMS_USERS, &users, sizeof(users));
  EXPECT_FALSE(camera.Auth());
  params.during_user_info = nullptr;

  // Arming from the accessory list: the delegate gets -1 as its second value.
  tagSTRU_ALARM_CAM_LIST list{};
  // Arming value 1 reads as armed and 2 as disarmed, and each answer also reaches
  // UpdateAlarmArming.
  list.zone_arming = 1;
  Answer(link, CGI_GET_ALARMPNP_CAM, &list, sizeof(list));
  EXPECT_TRUE(camera.ArmingStatus());
  EXPECT_EQ(params.second, -1);
  EXPECT_EQ(notify.calls.back(), "UpdateAlarmArming 1 7");
  list.zone_arming = 2;
  Answer(link, CGI_GET_ALARMPNP_CAM, &list, sizeof(list));
  EXPECT_FALSE(camera.ArmingStatus());
  EXPECT_EQ(notify.calls.back(), "UpdateAlarmArming 0 7");

  // The alarm switch: 0 means armed; no delegate hears of it.
  params.calls.clear();
  notify.calls.clear();
  // The switch answer is a 4-byte int.
  const int32_t on = 0;
  const int32_t off = 1;
  Answer(link, CGI_GET_ALARM_SWITCH, &on, 4);
  EXPECT_TRUE(camera.ArmingStatus());
  Answer(link, CGI_GET_ALARM_SWITCH, &off, 4);
  EXPECT_FALSE(camera.ArmingStatus());
  Answer(link, CGI_GET_ALARM_SWITCH, &on, 5);  // wrong length: dropped
  EXPECT_FALSE(camera.ArmingStatus());
  EXPECT_TRUE(params.calls.empty());
  EXPECT_TRUE(notify.calls.empty());

  // With the parameter slot cleared the device still applies its own state.
  camera.setIpcParamDelegate(nullptr);
  strcpy(users.pwd3, "s3cret");
  Answer(link, CGI_GET_PARAMS_USERS, &users, sizeof(users));
  EXPECT_TRUE(camera.Auth());
  Answer(link, CGI_GET_ALARM_SWITCH, &on, 4);
  EXPECT_TRUE(camera.ArmingStatus());
  camera.setDelegate(nullptr);
}

TEST_F(CameraTest, CreateHandsTheClientTheWholeLoginRecordOrNone) {
  // Built directly rather than by the fixture, so the test controls every Create call.
  QVTCamera camera(3);
  camera.setDeviceType(qvt::kDeviceBatteryDoorbell);
  // Longer than the record's field: no connection (a cut login would fail
  // at the camera without a word), and the camera shows a wrong login.
  camera.Create("ABCD-123456-EFGHI", "127.0.0.1", 8080, std::string(64, 'u'), "", kCameraLinkTcp);
  EXPECT_EQ(camera.userid(), -1);
  // No client link is made at all for the refused login.
  EXPECT_EQ(qvt_test::MadeLinks().size(), 0u);
  EXPECT_EQ(camera.Status(), qvt::kStatusWrongPassword);
  // A 64-character id is refused the same way and shows an invalid-id status.
  camera.Create(std::string(64, 'A'), "127.0.0.1", 8080, "admin", "", kCameraLinkTcp);
  EXPECT_EQ(camera.userid(), -1);
  EXPECT_EQ(camera.Status(), qvt::kStatusInvalidId);
  const std::string long_user(63, 'u');  // the longest that fits whole
  camera.Create("ABCD-123456-EFGHI", "127.0.0.1", 8080, long_user, "", kCameraLinkTcp);
  ASSERT_GE(camera.userid(), 0);
  // The login record that the fake link received from the client.
  const loginInfo& login = Link().Login();
  EXPECT_EQ(std::string(login.szUser), std::string(63, 'u'));
  // An empty password arrives as an empty field.
  EXPECT_EQ(login.szPwd[0], '\0');
  EXPECT_STREQ(login.szIp, "127.0.0.1");
  EXPECT_EQ(login.nPort, 8080);
  EXPECT_STREQ(login.szDid, "ABCD-123456-EFGHI");
  // A battery doorbell rests disconnected; it is not started here.
  EXPECT_EQ(camera.Status(), qvt::kStatusDisconnected);

  // Creating again releases the first connection: its slot is reused.
  const int32_t first = camera.userid();
  camera.Create("ABCD-123456-EFGHI", "127.0.0.2", 8080, "admin", "pw", kCameraLinkTcp);
  EXPECT_EQ(camera.userid(), first);
  // The second Create made a new link while reusing the first one's slot.
  EXPECT_EQ(qvt_test::MadeLinks().size(), 2u);
}

TEST_F(CameraTest, RequestsWithoutAConnection) {
  QVTCamera camera(1);
  // Before any Create there is no connection handle.
  EXPECT_EQ(camera.userid(), -1);
  EXPECT_FALSE(camera.GetParam(CGI_GET_PARAMS_WIFI));
  // A bad handle's -3 is a failure, for sets too.
  tag_STRU_WIFI_PARAMS wifi{};
  EXPECT_FALSE(camera.SetParam(&wifi, CGI_SET_WIFI, sizeof(wifi)));
  EXPECT_FALSE(camera.Start());
  // Stop succeeds even when nothing is running.
  EXPECT_TRUE(camera.Stop());
  EXPECT_FALSE(camera.OpenStream(0));  // the live instance is made, the stream fails
  EXPECT_GE(camera.playid(), 0);
  EXPECT_TRUE(camera.CloseStream());
  EXPECT_EQ(camera.playid(), -1);
}

// Once its connection is destroyed, every call that reports the client's
// acceptance says false: the handle's -3 is no success.
TEST_F(CameraTest, CallsOnADestroyedHandleReportFailure) {
  for (const int32_t type : {qvt::kDeviceCamera, qvt::kDeviceBatteryCamera}) {
    // Not started, and a distinct id for each type, so the two cameras do not share state within
    // the fixture.
    QVTCamera& camera = MakeCamera(type, /*start=*/false, /*id=*/30 + type);
    const int32_t handle = camera.userid();
    ASSERT_GE(handle, 0);
    tag_STRU_WIFI_PARAMS wifi{};
    // Both calls succeed before Destroy, so the later failures can only come from the destroyed
    // handle.
    ASSERT_TRUE(camera.Start());
    ASSERT_TRUE(camera.SetParam(&wifi, CGI_SET_WIFI, sizeof(wifi)));
    camera.Destroy();
    // The raw client call on the old handle returns -3. This confirms the handle is dead before
    // the camera's own methods are checked.
    ASSERT_EQ(device_net_work_setParam(handle, CGI_SET_WIFI, &wifi, sizeof(wifi)), -3);
    EXPECT_FALSE(camera.SetParam(&wifi, CGI_SET_WIFI, sizeof(wifi))) << type;
    EXPECT_FALSE(camera.GetParam(CGI_GET_PARAMS_WIFI)) << type;
    EXPECT_FALSE(camera.GetFileMD5()) << type;
    EXPECT_FALSE(camera.SendPushCert(tagSTRU_TRANSMIT_FILE{})) << type;
    EXPECT_FALSE(camera.Start()) << type;
    EXPECT_FALSE(camera.PlayRecord("rec.h264", 0)) << type;
    EXPECT_FALSE(camera.StartDownloadRecord("rec.h264", (documents_ / "rec.h264").string())) << type;
  }
}

TEST_F(CameraTest, StartRegistersCallbacksAndPicksTheConnectMode) {
  struct Case {
    int32_t type;
    int reconnect;
  };
  // The ordinary camera connects with reconnect 1. Both battery types use 0 and also request a LAN
  // search.
  for (const Case c : {Case{qvt::kDeviceCamera, 1}, Case{qvt::kDeviceBatteryCamera, 0},
                       Case{qvt::kDeviceBatteryDoorbell, 0}}) {
    QVTCamera& camera = MakeCamera(c.type, /*start=*/false, /*id=*/20 + c.type);
    qvt_test::FakeCameraLink& link = Link();
    NotifyRecorder notify;
    camera.setDelegate(&notify);
    link.InvokeStatus(qvt::kStatusOnline);  // no callback registered yet
    EXPECT_TRUE(notify.calls.empty());

    EXPECT_TRUE(camera.Start()) << c.type;
    EXPECT_EQ(link.ReConnect(), c.reconnect) << c.type;
    if (c.reconnect == 0) {
      EXPECT_EQ(link.LanSearch(), 1);
    }
    link.InvokeStatus(qvt::kStatusOnline);
    EXPECT_EQ(camera.Status(), qvt::kStatusOnline);
    // The P2P mode is stored for P2PMode, but it adds no notification, so the list holds only the
    // status entry.
    link.InvokeP2pMode(6);
    EXPECT_EQ(camera.P2PMode(), 6);
    EXPECT_EQ(notify.calls,
              std::vector<std::string>{"UpdateNotify " + std::to_string(camera.ID()) + " status"});
    camera.setDelegate(nullptr);
  }
}

TEST_F(CameraTest, EnterBackgroundSilencesTheDeviceUntilTheNextStart) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  qvt_test::FakeCameraLink& link = Link();
  ParamRecorder params;
  camera.setIpcParamDelegate(&params);
  link.InvokeStatus(qvt::kStatusOnline);

  qvt::NotificationCenter::Default().Post(qvt::AppNotification::kEnterBackground);
  // Offline status, alarm 32 and a set result are all ignored while in the background. Status
  // stays online, no method is called and no message is stored.
  link.InvokeStatus(qvt::kStatusOffline);
  link.InvokeAlarm(32);
  link.InvokeSetResult(CGI_SET_WIFI, 1);
  EXPECT_EQ(camera.Status(), qvt::kStatusOnline);
  EXPECT_TRUE(params.calls.empty());
  EXPECT_EQ(store_.GetDeviceMessageCount(camera.ID()), 0);
  EXPECT_GE(camera.userid(), 0);  // the connection stays

  // Start ends the silence, and the next set result reaches the delegate as command 8210 with
  // result 1.
  ASSERT_TRUE(camera.Start());
  link.InvokeSetResult(CGI_SET_WIFI, 1);
  EXPECT_EQ(params.calls, std::vector<std::string>{"SetParamReturn 8210 1 7"});
  camera.setIpcParamDelegate(nullptr);
}

TEST_F(CameraTest, RequestsReachTheConnection) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  qvt_test::FakeCameraLink& link = Link();
  EXPECT_TRUE(camera.GetParam(CGI_GET_PARAMS_WIFI));
  // An unknown command returns false and sends nothing, so exactly three requests are awaited.
  EXPECT_FALSE(camera.GetParam(123));  // no such command: nothing queued
  EXPECT_TRUE(camera.GetFileMD5());
  camera.PtzControl(2);
  qvt_test::CameraTest::AwaitSent(link, 3);
  EXPECT_EQ(SentCount(link, "get_params.cgi"), 1u);
  // The whole certificate path goes out.
  EXPECT_EQ(SentCount(link, "p2p_get_file_md5.cgi?filename=/system/www/pem/ck.pem&"), 1u);
  EXPECT_EQ(SentCount(link, "decoder_control.cgi"), 1u);
}

TEST_F(CameraTest, DestructionReleasesTheConnection) {
  const int32_t userid = MakeCamera(qvt::kDeviceCamera).userid();
  ASSERT_GE(userid, 0);
  // A live handle answers with 0 or more.
  EXPECT_GE(device_net_work_getParam(userid, CGI_GET_PARAMS_WIFI), 0);
  // Clearing the fixture's cameras destroys this camera, and with it its connection.
  cameras_.clear();
  // The old handle is now rejected as a bad handle.
  EXPECT_EQ(device_net_work_getParam(userid, CGI_GET_PARAMS_WIFI), kCameraApiBadHandle);
}

}  // namespace
