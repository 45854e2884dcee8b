// A device's push registration through the device list's callbacks, with
// fake cameras and WVRs reporting on their own threads: the token commands
// by type and stored tokens, the certificate check against the bundle's MD5
// list, the upload request and its confirmation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/devicelist/device_push_registration.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/push_digests.h"
#include "platform/core/bundle.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/common/crypto.h"
#include "testing/fakes/fake_devices.h"
#include "tests/app/devicelist/device_list_test_support.h"

namespace {

using namespace qvt;
using devicelist_test::ListFixture;

struct Sent {
  int32_t code;
  std::string token;
  bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s) { return out << s.code << " " << s.token; }

// The token commands a fake took: each must be a 104-byte record holding
// the text and zeros after it.
std::vector<Sent> TokenCommands(fakes::FakeDeviceBase& fake) {
  std::vector<Sent> out;
  const auto calls = fake.CallsOf("SetParam");
  const auto records = fake.SetRecords();
  for (size_t i = 0; i < calls.size() && i < records.size(); ++i) {
    const int32_t code = std::stoi(calls[i].substr(std::strlen("SetParam ")));
    if (code != 10001 && code != 10002 && code != 8218 && code != 8219) continue;
    const auto& r = records[i];
    EXPECT_EQ(r.size(), 104u) << calls[i];
    const auto end = std::find(r.begin(), r.end(), uint8_t{0});
    EXPECT_TRUE(std::all_of(end, r.end(), [](uint8_t b) { return b == 0; })) << calls[i];
    out.push_back({code, std::string(r.begin(), end)});
  }
  return out;
}

std::string BundleText(std::string_view name, std::string_view type) {
  const auto path = Bundle::Main().PathForResource(name, type);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string LastEntry() { return ParsePushDigests(BundleText("PUSH_MD5", "plist")).back(); }

std::string FirstEntry() { return ParsePushDigests(BundleText("PUSH_MD5", "plist")).front(); }

// A digest list in the bundle's form.
std::string Plist(const std::vector<std::string>& digests) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (size_t i = 0; i < digests.size(); ++i)
    text += "\t<key>Cert" + std::to_string(i + 1) + "</key>\n\t<string>" + digests[i] + "</string>\n";
  return text + "</dict>\n</plist>\n";
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The device comes online on a thread of its own, as a client reports.
void ComeOnline(ListFixture& f, int32_t id) {
  f.Play(id, kStatusCheckingLogin);
  fakes::OnWorkerThread([&] { f.Fake(id).PlayStatus(kStatusOnline); });
  f.Idle();
}

void Tokens(ListFixture& f, std::optional<std::string> old_token, std::optional<std::string> new_token) {
  UserDefaults& d = f.world_.defaults();
  d.Remove(UserDefaultKey::kOldDeviceToken);
  d.Remove(UserDefaultKey::kNewDeviceToken);
  if (old_token) d.SetString(UserDefaultKey::kOldDeviceToken, *old_token);
  if (new_token) d.SetString(UserDefaultKey::kNewDeviceToken, *new_token);
}

class PushRegistrationTest : public ::testing::Test {
 protected:
  void ComeOnline(int32_t id) { ::ComeOnline(f_, id); }
  void Tokens(std::optional<std::string> old_token, std::optional<std::string> new_token) {
    ::Tokens(f_, std::move(old_token), std::move(new_token));
  }
  std::string OldToken() { return f_.world_.defaults().GetString(UserDefaultKey::kOldDeviceToken, "<none>"); }

  ListFixture f_;
};

TEST(PushRegistrationTableTest, TokenCommandsByTypeAndStoredTokens) {
  struct Case {
    const char* name;
    int32_t type;
    std::optional<std::string> old_token;
    std::optional<std::string> new_token;
    std::optional<bool> remote_push;  // none: the key is missing
    std::vector<Sent> sent;
    bool md5_query;
    std::string old_after;
  };
  const std::string t96(96, 'x');
  const Case cases[] = {
      {"camera, old token only", kDeviceCamera, "OLD1", std::nullopt, std::nullopt, {{10001, "OLD1"}}, true, "OLD1"},
      {"alarm camera, new differs", kDeviceAlarmCamera, "OLD1", "NEW2", true,
       {{10002, "OLD1"}, {10001, "NEW2"}}, true, "NEW2"},
      {"panorama camera, tokens equal", kDevicePanoramaCamera, "SAME", "SAME", std::nullopt, {{10001, "SAME"}}, true,
       "SAME"},
      {"WVR, new differs", kDeviceWVR, "OLD1", "NEW2", std::nullopt, {{8219, "OLD1"}, {8218, "NEW2"}}, false, "NEW2"},
      {"plug, old only", kDeviceSmartSwitch, "OLD1", std::nullopt, std::nullopt, {{8218, "OLD1"}}, false, "OLD1"},
      {"camera, no token: the MD5 query still runs", kDeviceCamera, std::nullopt, std::nullopt, std::nullopt, {},
       true, "<none>"},
      {"battery camera: nothing", kDeviceBatteryCamera, "OLD1", "NEW2", std::nullopt, {}, false, "OLD1"},
      {"battery doorbell: nothing", kDeviceBatteryDoorbell, "OLD1", std::nullopt, std::nullopt, {}, false, "OLD1"},
      {"pushes off: nothing", kDeviceCamera, "OLD1", "NEW2", false, {}, false, "OLD1"},
      {"a long token is cut to 96 bytes", kDeviceBulletCamera, t96 + "yyyy", std::nullopt, std::nullopt,
       {{10001, t96}}, true, t96 + "yyyy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    const int32_t id = f.Add(c.type, c.name, "DEV-200001-ABCDE");
    f.Show();
    Tokens(f, c.old_token, c.new_token);
    if (c.remote_push) f.world_.defaults().SetBool(UserDefaultKey::kRemotePush, *c.remote_push);
    ComeOnline(f, id);
    auto& fake = f.Fake(id);
    EXPECT_EQ(TokenCommands(fake), c.sent);
    EXPECT_EQ(fake.CountOf("GetFileMD5"), c.md5_query ? 1u : 0u);
    EXPECT_EQ(f.world_.defaults().GetString(UserDefaultKey::kOldDeviceToken, "<none>"), c.old_after);
  }
}

TEST_F(PushRegistrationTest, AfterATokenChangeTheNextDeviceOnlyGetsTheNewToken) {
  const int32_t first = f_.Add(kDeviceWVR, "First", "WVR-000001-AAAAA");
  const int32_t second = f_.Add(kDeviceWVR, "Second", "WVR-000002-AAAAA");
  f_.Show();
  Tokens("OLD1", "NEW2");
  ComeOnline(first);
  EXPECT_EQ(TokenCommands(f_.Fake(first)), (std::vector<Sent>{{8219, "OLD1"}, {8218, "NEW2"}}));
  EXPECT_EQ(OldToken(), "NEW2");
  ComeOnline(second);
  EXPECT_EQ(TokenCommands(f_.Fake(second)), (std::vector<Sent>{{8218, "NEW2"}}));
  // A reconnection registers again; a snapshot is no status report.
  f_.Fake(first).ClearCalls();
  f_.Fake(first).PlaySnapshot(nullptr);
  f_.Idle();
  EXPECT_TRUE(TokenCommands(f_.Fake(first)).empty());
}

// A device that came online while the list held none of its slots (the
// list not drawn yet, or another screen holding them): the list registers
// it when it takes the slots, once; later reconnections register as usual.
TEST_F(PushRegistrationTest, ADeviceOnlineBeforeTheListHeldItsSlotIsRegisteredWhenTheListTakesIt) {
  const int32_t id = f_.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  Tokens("OLD1", std::nullopt);
  auto& fake = *f_.world_.devices().Camera(id);
  // Online before any screen held its status slot: the report reached nobody.
  fake.PlayStatus(kStatusOnline);
  fake.ClearCalls();
  ASSERT_EQ(f_.Device(id)->Status(), kStatusOnline);

  f_.Show();
  EXPECT_EQ(TokenCommands(fake), (std::vector<Sent>{{10001, "OLD1"}}));
  EXPECT_EQ(fake.CountOf("GetFileMD5"), 1u);
  // The camera's answer reaches the registration: the list holds the
  // parameter slot with the status slot.
  fakes::OnWorkerThread([&] { fake.PlayAnswer(&QVTIpcParamDelegate::PushCert, std::string()); });
  f_.Idle();
  EXPECT_EQ(fake.PushCerts().size(), 1u);

  // Redrawn rows register nothing more; a reconnection registers again.
  f_.list_->RefreshView();
  f_.Idle();
  EXPECT_EQ(fake.CountOf("GetFileMD5"), 1u);
  f_.Play(id, kStatusOffline);
  ComeOnline(id);
  EXPECT_EQ(fake.CountOf("GetFileMD5"), 2u);
  f_.list_->RefreshView();
  f_.Idle();
  EXPECT_EQ(fake.CountOf("GetFileMD5"), 2u);
}

TEST_F(PushRegistrationTest, RunsOnTheReportingThreadBeforeTheListHearsOfIt) {
  const int32_t id = f_.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  f_.Show();
  Tokens("OLD1", std::nullopt);
  f_.Play(id, kStatusCheckingLogin);
  fakes::OnWorkerThread([&] { f_.Fake(id).PlayStatus(kStatusOnline); });
  // The main loop has not run yet.
  EXPECT_EQ(TokenCommands(f_.Fake(id)), (std::vector<Sent>{{10001, "OLD1"}}));
  EXPECT_EQ(f_.Fake(id).CountOf("GetFileMD5"), 1u);
  auto* cell = dynamic_cast<QVTDeviceCell*>(f_.list_->tblDataView()->CellForRow({1, 0}));
  ASSERT_NE(cell, nullptr);
  EXPECT_NE(cell->lbStatus->text(), ui::Localized("loc_DeviceStatusConnected"));
  f_.Idle();
  EXPECT_EQ(f_.Row(0).lbStatus->text(), ui::Localized("loc_DeviceStatusConnected"));
}

TEST_F(PushRegistrationTest, TheBundlesCertificateMatchesTheLastEntryOfItsList) {
  const std::string pem = BundleText("ck", "pem");
  ASSERT_FALSE(pem.empty());
  EXPECT_NE(pem.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
  EXPECT_EQ(pem.find("PRIVATE KEY"), std::string::npos);  // the key never enters the bundle
  EXPECT_EQ(LastEntry(), Md5Hex(pem.c_str()));
}

TEST_F(PushRegistrationTest, CertificateCheckUploadsUnlessTheCameraHasTheLastEntry) {
  struct Case {
    const char* name;
    std::string md5;
    bool upload;
  };
  const Case cases[] = {
      {"no answer text", "", true},
      {"the oldest entry", FirstEntry(), true},
      {"an unknown digest", "0123456789abcdef0123456789abcdef", true},
      {"the last entry in other letter case", Upper(LastEntry()), false},
      {"the last entry", LastEntry(), false},
  };
  const int32_t id = f_.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  f_.Show();
  ComeOnline(id);
  auto& fake = *f_.world_.devices().Camera(id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = fake.PushCerts().size();
    fakes::OnWorkerThread([&] { fake.PlayAnswer(&QVTIpcParamDelegate::PushCert, c.md5); });
    EXPECT_EQ(fake.PushCerts().size(), before + (c.upload ? 1 : 0));
  }
  // The request: the bundle's file by its full path, "ck", type 3, no
  // version, the file's size, the last entry without terminator, forced.
  ASSERT_FALSE(fake.PushCerts().empty());
  const tagSTRU_TRANSMIT_FILE r = fake.PushCerts().front();
  const auto path = Bundle::Main().PathForResource("ck", "pem");
  ASSERT_TRUE(path);
  EXPECT_EQ(std::string(r.localpath), path->string());
  EXPECT_EQ(std::string(r.filename), "ck");
  EXPECT_EQ(r.filetype, 3);
  EXPECT_TRUE(std::all_of(std::begin(r.filever), std::end(r.filever), [](char ch) { return ch == 0; }));
  EXPECT_EQ(r.filesize, static_cast<int32_t>(std::filesystem::file_size(*path)));
  EXPECT_EQ(std::string(r.filemd5, sizeof(r.filemd5)), LastEntry());
  EXPECT_EQ(r.forceflag, 1);
}

TEST_F(PushRegistrationTest, OnlyATransferWhoseDigestMatchedIsConfirmed) {
  const int32_t id = f_.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  f_.Show();
  ComeOnline(id);
  auto& fake = *f_.world_.devices().Camera(id);
  const std::pair<int32_t, int32_t> results[] = {{10008, 9}, {10007, 8}, {10007, 2}, {10007, 9}};
  for (const auto& [command, result] : results) {
    fakes::OnWorkerThread([&] { fake.PlaySetResult(command, result); });
  }
  const auto confirms = fake.CallsOf("SetParam");
  ASSERT_EQ(std::count(confirms.begin(), confirms.end(), "SetParam 10009 36"), 1);
  const auto records = fake.SetRecords();
  const auto& record = records.back();
  ASSERT_EQ(record.size(), 36u);
  int32_t confirm = 0;
  std::memcpy(&confirm, record.data(), 4);
  EXPECT_EQ(confirm, 1);
}

// A bundle of the test's own: a missing, empty or other list.
TEST(PushCertificateListTest, AMissingOrEmptyListUploadsAndTheUploadCarriesItsLastEntry) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qvt-push-md5-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Bundle bundle(dir);
  screen_world::ScreenWorld world;
  const int32_t id = world.AddDevice(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  DevicePushRegistration registration(world.defaults(), world.manager(), &bundle);
  auto& fake = *world.devices().Camera(id);
  auto write_list = [&](const std::string& text) { std::ofstream(dir / "PUSH_MD5.plist") << text; };

  // No list, then an empty one: an upload at every answer.
  registration.PushCert("99616ebab2a28335fed8d11757f51e68", id);
  write_list(Plist({}));
  registration.PushCert("99616ebab2a28335fed8d11757f51e68", id);
  ASSERT_EQ(fake.PushCerts().size(), 2u);
  EXPECT_EQ(fake.PushCerts()[1].filesize, 0);  // no "ck.pem" in this bundle
  EXPECT_EQ(std::string(fake.PushCerts()[1].localpath), "");

  // Three entries: the first is old, the third is current.
  write_list(Plist({"11111111111111111111111111111111", "22222222222222222222222222222222",
                    "3333333333333333333333333333333a"}));
  std::ofstream(dir / "ck.pem") << "pem";
  registration.PushCert("11111111111111111111111111111111", id);
  registration.PushCert("3333333333333333333333333333333A", id);
  ASSERT_EQ(fake.PushCerts().size(), 3u);
  EXPECT_EQ(std::string(fake.PushCerts()[2].filemd5, 32), "3333333333333333333333333333333a");
  EXPECT_EQ(fake.PushCerts()[2].filesize, 3);
  EXPECT_EQ(DevicePushRegistration::fileSizeAtPath(dir / "nothing"), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
