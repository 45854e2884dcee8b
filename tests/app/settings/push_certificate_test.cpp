// The push-certificate page: the digest list and the comparison, the
// upload request it builds, and the page's road with a fake camera (every
// alert, the transfer's reports, the confirmation, a refused start, an
// alert closed when the camera goes offline); then end to end over P2P
// with the simulated camera, whose certificate the upload replaces.
// Pictures go to build/pictures/app/settings/.
#include "app/settings/push_certificate_controller.h"
#include "device/push_digests.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/core/bundle.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"
#include "testing/peers/sim_camera/p2p_codec.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/app/settings/camera_p2p_sim.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;
namespace sim = peers::sim_camera;

// Three 32-digit lower-case digests; the fixture lists them as Cert1 to Cert3, so kC is the
// newest.
constexpr char kA[] = "0123456789abcdef0123456789abcdef";
constexpr char kB[] = "fedcba9876543210fedcba9876543210";
constexpr char kC[] = "00112233445566778899aabbccddeeff";

// Builds a minimal property list whose string entries keep the given order, so tests can control
// the order of the keys.
std::string Plist(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : entries) text += "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
  return text + "</dict>\n</plist>\n";
}

// Lets the tests check that a digest compares equal regardless of the case of its letters.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The title and subtitle of the page's one row.
std::pair<std::string, std::string> RowTexts(QVTPushCertificateController& page) {
  // Lays the table out first so that row 0's cell exists; when it still doesn't, both texts come
  // back empty.
  page.PushTable()->LayoutIfNeeded();
  ui::TableViewCell* cell = page.PushTable()->CellForRow({0, 0});
  if (!cell) return {};
  return {cell->text_label().text(), cell->detail_text_label().text()};
}

std::string ReadAll(const std::filesystem::path& path) {
  // A missing file yields an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------- pure parts

TEST(PushDigests, ListIsReadByEntryNumberAndComparedWithoutRegardToCase) {
  // Keys in any order; entry n is "Certn".
  const auto list = ParsePushDigests(Plist({{"Cert3", kC}, {"Cert1", kA}, {"Cert2", kB}}));
  // The result follows the number in each key, not the order of the keys in the file.
  EXPECT_EQ(list, (std::vector<std::string>{kA, kB, kC}));
  // A missing number or a value that is no digest matches nothing.
  EXPECT_EQ(ParsePushDigests(Plist({{"Cert1", kA}, {"Cert3", kC}})), (std::vector<std::string>{kA, ""}));
  // A value that is no digest becomes an empty entry, which keeps the entries that follow it in
  // place.
  EXPECT_EQ(ParsePushDigests(Plist({{"Cert1", "not a digest"}})), std::vector<std::string>{""});
  // An empty or malformed document gives an empty list.
  for (const char* junk : {"", "<dict>", "<plist><dict><key>Cert1</key>", "</dict><dict>"}) {
    EXPECT_TRUE(ParsePushDigests(junk).empty()) << junk;
  }

  const struct {
    std::string camera;
    PushCertState state;
  } cases[] = {
      {kC, PushCertState::kLatest},        {Upper(kC), PushCertState::kLatest},
      {kA, PushCertState::kOlder},         {Upper(kB), PushCertState::kOlder},
      {std::string(32, '9'), PushCertState::kUnknown}, {std::string(kC) + "0", PushCertState::kUnknown},
      {"", PushCertState::kMissing},
  };
  // A match with the last entry is kLatest and a match with an earlier one is kOlder; an unmatched
  // digest, including kC with a 33rd digit, is kUnknown, and an empty camera digest is kMissing.
  for (const auto& c : cases) EXPECT_EQ(CheckPushCert(c.camera, list), c.state) << c.camera;
  // With an empty list, even a digest that is valid cannot be placed, so it is kUnknown.
  EXPECT_EQ(CheckPushCert(kA, {}), PushCertState::kUnknown);
}

TEST(PushDigests, UploadRequestCarriesAllThirtyTwoDigitsOfTheNewest) {
  const tagSTRU_TRANSMIT_FILE f = MakePushCertTransfer("/bundle/ck.pem", 1234, kC);
  EXPECT_STREQ(f.localpath, "/bundle/ck.pem");
  // The filename is the base name of the path without its directory or extension.
  EXPECT_STREQ(f.filename, "ck");
  EXPECT_EQ(f.filetype, 3);
  EXPECT_EQ(f.filesize, 1234);
  // The comparison spans the whole array, so all 32 digits must be stored and no terminator needs
  // to fit.
  EXPECT_EQ(std::string(f.filemd5, sizeof(f.filemd5)), kC);
  EXPECT_EQ(f.forceflag, 1);
  EXPECT_EQ(f.filever[0], '\0');
  // Only transfer codes 3 and 8 have texts; any other code, such as 9 or -1, gives an empty
  // string.
  EXPECT_EQ(TransferFailureText(3), Localized("loc_TransmissionTimeout"));
  EXPECT_EQ(TransferFailureText(8), Localized("loc_CheckFailure"));
  EXPECT_EQ(TransferFailureText(9), "");
  EXPECT_EQ(TransferFailureText(-1), "");
}

TEST(PushDigests, TheBundleHoldsACertificateWhoseDigestIsTheLastEntry) {
  const auto cert = Bundle::Main().PathForResource("ck", "pem");
  const auto list = Bundle::Main().PathForResource("PUSH_MD5", "plist");
  ASSERT_TRUE(cert && list);
  const std::string pem = ReadAll(*cert);
  // The rfind call at position 0 checks the file's prefix: the file must start with the
  // certificate header and hold no private key.
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_EQ(pem.find("PRIVATE KEY"), std::string::npos);
  const auto digests = ParsePushDigests(ReadAll(*list));
  ASSERT_EQ(digests.size(), 3u);
  // The last digest must be that of the bundled PEM and the first that of the older certificate of
  // the simulated camera, which the end-to-end tests rely on.
  EXPECT_EQ(digests.back(), sim::Md5Hex(pem));
  EXPECT_EQ(digests.front(), sim::Md5Hex(sim::SimCamera::kOlderPushCert));
}

// ---------------------------------------------------------------- with a fake camera

class PushCertPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = world_.AddDevice(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    camera_->PlayStatus(kStatusOnline);
    dir_ = world_.home() / "cert";
    std::filesystem::create_directories(dir_);
    // The text is exactly 33 bytes, which is the size that appears later in the SendPushCert call.
    std::ofstream(dir_ / "ck.pem") << "a certificate of 33 bytes, this..";
    std::ofstream(dir_ / "PUSH_MD5.plist") << Plist({{"Cert1", kA}, {"Cert2", kB}, {"Cert3", kC}});
  }
  std::shared_ptr<QVTPushCertificateController> Open() {
    auto page = std::make_shared<QVTPushCertificateController>(world_.services(), 0);
    // Points the page at the test's own certificate and list instead of the bundle's.
    page->SetResources((dir_ / "ck.pem").string(), (dir_ / "PUSH_MD5.plist").string());
    stack_.Push(page);
    return page;
  }
  void Digest(const std::string& md5) {
    // Plays the camera's reply on the worker thread, then runs the main loop until the page has
    // handled it.
    fakes::OnWorkerThread([&] { camera_->PlayPushCert(md5); });
    world_.driver().RunUntilIdle();
  }
  void Report(int32_t code, int32_t result) {
    fakes::OnWorkerThread([&] { camera_->PlaySetResult(code, result); });
    world_.driver().RunUntilIdle();
  }
  void Press(int index) {
    world_.driver().PressAlertButton(index);
    world_.driver().FinishAnimations();
  }
  int AlertTag() {
    ui::DialogView* top = world_.driver().TopDialog();
    // Returns -1 both when there is no dialog and when the top one is hidden.
    return top && top->visible() ? top->tag() : -1;
  }

  ScreenWorld world_;
  Stack stack_{world_};
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeCamera> camera_;
  std::filesystem::path dir_;
};

TEST_F(PushCertPageTest, ChecksThenSaysUpToDateOrAsks) {
  const struct {
    std::string digest;
    int alert;  // -1: the up-to-date row
    std::string message;
    std::vector<std::string> buttons;
  } cases[] = {
      {Upper(kC), -1, "", {}},
      {kA, 0, "loc_PleaseUpdateLatestVersion", {"loc_Cancel", "loc_Update"}},
      {"99999999999999999999999999999999", 1, "loc_PleaseDecideWhetherToUpgrade", {"loc_Cancel", "loc_Update"}},
      {"", 4, "loc_PleaseUpdateLatestVersion", {"loc_Cancel", "loc_Determine"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    // Clears the calls so that the count of GetFileMD5 belongs to this opening only.
    camera_->ClearCalls();
    auto page = Open();
    EXPECT_EQ(camera_->CallsOf("GetFileMD5").size(), 1u);
    // Until the reply arrives, the checking view is shown and the table stays hidden.
    EXPECT_TRUE(world_.driver().Exists("[loc_CheckingVersion]"));
    EXPECT_TRUE(page->PushTable()->hidden());
    if (c.alert == 1) world_.driver().SavePicture(settings_test::PictureDir() / "push_cert_checking.png");
    Digest(c.digest);
    EXPECT_FALSE(world_.driver().Exists("[loc_CheckingVersion]"));
    EXPECT_EQ(AlertTag(), c.alert);
    // With no alert the test pops the page itself; otherwise Cancel at index 0 leaves the page,
    // and in both cases the depth ends at 1.
    if (c.alert < 0) {
      EXPECT_FALSE(page->PushTable()->hidden());
      EXPECT_EQ(RowTexts(*page), std::make_pair(Localized("loc_YourCertLatestVersion"), Localized("loc_ThankYouForUsed")));
      world_.driver().SavePicture(settings_test::PictureDir() / "push_cert_latest.png");
      stack_.Pop();
    } else {
      auto* alert = dynamic_cast<ui::AlertView*>(world_.driver().TopDialog());
      ASSERT_NE(alert, nullptr);
      EXPECT_EQ(alert->message(), Localized(c.message));
      ASSERT_EQ(alert->number_of_buttons(), 2);
      EXPECT_EQ(alert->ButtonTitleAtIndex(0), Localized(c.buttons[0]));
      EXPECT_EQ(alert->ButtonTitleAtIndex(1), Localized(c.buttons[1]));
      if (c.alert == 0) world_.driver().SavePicture(settings_test::PictureDir() / "push_cert_alert.png");
      Press(0);  // Cancel leaves
    }
    EXPECT_EQ(stack_.Depth(), 1u);
    EXPECT_EQ(camera_->CountOf("SendPushCert"), 0u);
  }
}

TEST_F(PushCertPageTest, UpdateSendsTheNewestDigestConfirmsAndShowsTheResult) {
  auto page = Open();
  Digest(kA);
  // Update is button 1, and it sends the newest digest kC rather than the camera's kA, together
  // with force flag 1 and the 33-byte size.
  Press(1);
  ASSERT_EQ(camera_->CallsOf("SendPushCert"),
            std::vector<std::string>{"SendPushCert ck 3 33 " + std::string(kC) + " 1 " + (dir_ / "ck.pem").string()});
  EXPECT_TRUE(page->ActIndicator()->IsAnimating());
  Report(kCameraTransferProgressId, 16384);
  // A progress report alone does not start the confirmation.
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
  Report(CGI_P2P_UPGRADE_FIRMWARE, QVTPushCertificateController::kTransferDone);
  // Only kTransferDone on the upgrade code sends the confirm record, whose first int32 is 1, and
  // the indicator keeps spinning until the confirmation is accepted.
  ASSERT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10009 36"});
  int32_t confirm = 0;
  std::memcpy(&confirm, camera_->SetRecords()[0].data(), sizeof(confirm));
  EXPECT_EQ(confirm, 1);
  EXPECT_TRUE(page->ActIndicator()->IsAnimating());
  Report(CGI_P2P_UPGRADE_CONFIRM, QVTPushCertificateController::kConfirmAccepted);
  EXPECT_FALSE(page->ActIndicator()->IsAnimating());
  EXPECT_TRUE(page->isUpdate());
  EXPECT_EQ(RowTexts(*page),
            std::make_pair(Localized("loc_UpdateComplete"), Localized("loc_WelcomeToUseTheLatestVersion")));
  EXPECT_EQ(AlertTag(), -1);
  world_.driver().SavePicture(settings_test::PictureDir() / "push_cert_updated.png");
}

TEST_F(PushCertPageTest, FailuresEndInAnAlertThatCloses) {
  const struct {
    const char* name;
    bool refused;
    int32_t transfer;  // 10007's code
    int32_t confirm;   // 10009's result, when confirming
    int alert;
    std::string message;
  } cases[] = {
      {"timed out", false, 3, 0, 2, Localized("loc_TransmissionTimeout")},
      {"check failed", false, 8, 0, 2, Localized("loc_CheckFailure")},
      {"unknown code", false, 42, 0, 2, ""},
      {"confirmation refused", false, 9, -1, 3, Localized("loc_UpgradeFails")},
      {"start refused", true, 0, 0, 2, Localized("loc_TransferDataFailed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // When the start is refused, the press shows alert 2 at once and no transfer reports follow.
    camera_->SetResult("SendPushCert", !c.refused);
    auto page = Open();
    // An empty digest gives the kMissing alert, whose button 1 starts the upload.
    Digest("");
    Press(1);
    if (!c.refused) {
      EXPECT_TRUE(page->ActIndicator()->IsAnimating());
      Report(CGI_P2P_UPGRADE_FIRMWARE, c.transfer);
      if (c.transfer == QVTPushCertificateController::kTransferDone) Report(CGI_P2P_UPGRADE_CONFIRM, c.confirm);
    }
    EXPECT_FALSE(page->ActIndicator()->IsAnimating());
    EXPECT_EQ(AlertTag(), c.alert);
    auto* alert = dynamic_cast<ui::AlertView*>(world_.driver().TopDialog());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(alert->number_of_buttons(), 1);
    EXPECT_FALSE(page->isUpdate());
    // The alert's only button closes it and leaves the page.
    Press(0);
    EXPECT_EQ(stack_.Depth(), 1u);
  }
}

TEST_F(PushCertPageTest, AnAlertClosesWhenTheCameraGoesOffline) {
  auto page = Open();
  Digest(kB);
  ASSERT_EQ(AlertTag(), 0);
  // Still online: the list's refresh leaves the alert.
  world_.notifications().Post(AppNotification::kDeviceListRefresh);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(AlertTag(), 0);
  camera_->PlayStatus(kStatusDisconnected);
  world_.notifications().Post(AppNotification::kDeviceListRefresh);
  world_.driver().RunUntilIdle();
  world_.driver().FinishAnimations();
  EXPECT_EQ(AlertTag(), -1);
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(camera_->CountOf("SendPushCert"), 0u);
}

// ---------------------------------------------------------------- end to end over P2P

class PushCertSim : public settings_test::CameraP2PSim {
 protected:
  // SetResources is not called, so the page uses the bundle's ck.pem and PUSH_MD5.plist.
  std::shared_ptr<QVTPushCertificateController> Open() {
    auto page = std::make_shared<QVTPushCertificateController>(world_.services(), 0);
    stack_.Push(page);
    return page;
  }
  bool Asked(QVTPushCertificateController& page) {
    // Waits up to 10 seconds for the checking view to go, which happens once the camera's digest
    // has been handled.
    return world_.RunUntil([&] { return page.DetectBgView() == nullptr; }, 10s);
  }
  int AlertTag() {
    ui::DialogView* top = world_.driver().TopDialog();
    return top && top->visible() ? top->tag() : -1;
  }
};

TEST_F(PushCertSim, AnOlderCertificateIsReplacedByTheAppsOwn) {
  camera_.SetPushCertificate(sim::SimCamera::PushCertificate::kOlder);
  auto page = Open();
  ASSERT_TRUE(Asked(*page));
  EXPECT_EQ(AlertTag(), QVTPushCertificateController::kOlderAlert);
  world_.driver().PressAlertButton(1);
  // Waits up to 30 seconds for either success or any alert, so a failure alert ends the wait early
  // and is printed.
  ASSERT_TRUE(world_.RunUntil([&] { return page->isUpdate() || AlertTag() >= 0; }, 30s));
  EXPECT_TRUE(page->isUpdate()) << AlertTag();
  EXPECT_EQ(RowTexts(*page).first, Localized("loc_UpdateComplete"));
  const auto pem = ReadAll(*Bundle::Main().PathForResource("ck", "pem"));
  // The simulated camera must have received the bundled PEM byte for byte.
  EXPECT_EQ(camera_.ReceivedFile(sim::SimCamera::kPushCertPath), pem);
  EXPECT_TRUE(camera_.AwaitLog("file transfer: ck confirmed"));

  // Opened again, the camera's certificate is the newest.
  stack_.Pop();
  page = Open();
  ASSERT_TRUE(Asked(*page));
  EXPECT_EQ(AlertTag(), -1);
  EXPECT_EQ(RowTexts(*page).first, Localized("loc_YourCertLatestVersion"));
}

TEST_F(PushCertSim, ACurrentDigestInOtherLettersNeedsNoTransfer) {
  camera_.SetPushCertificate(sim::SimCamera::PushCertificate::kUnknown);
  const std::filesystem::path dir = world_.home() / "cert";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "PUSH_MD5.plist")
      << Plist({{"Cert1", kA}, {"Cert2", Upper(sim::Md5Hex(sim::SimCamera::kUnknownPushCert))}});
  auto page = std::make_shared<QVTPushCertificateController>(world_.services(), 0);
  page->SetResources((dir / "ck.pem").string(), (dir / "PUSH_MD5.plist").string());
  stack_.Push(page);
  ASSERT_TRUE(Asked(*page));
  EXPECT_EQ(AlertTag(), -1);
  EXPECT_EQ(RowTexts(*page).first, Localized("loc_YourCertLatestVersion"));
  EXPECT_EQ(camera_.CountLog("file transfer:"), 0u);
}

}  // namespace
