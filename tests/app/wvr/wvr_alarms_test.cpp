// The WVR live view's alarm notices over a fake recorder on a manual clock:
// the alarm texts as a table, the tile's label for 30 s (a second alarm
// replaces the text, not the 30 s), the switch question while another
// channel fills the screen, and its two answers. The question's picture
// lands in build/pictures/wvr/.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_alarm_text.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/localization.h"
#include "platform/ui/ui.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTWVRVideoController;
using qvt::ui::Localized;
using qvt::ui::Rect;
using screen_world::ScreenWorld;
using Screen = QVTWVRVideoController;
using Calls = std::vector<std::string>;

// Creates the picture directory on every call, because SavePicture writes into it and it may not
// exist yet in a fresh build tree. An existing directory is left as it is.
std::filesystem::path PictureFile(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "wvr";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// Builds a camera table from up to four aliases in channel order, and ignores any alias beyond the
// fourth. Entries with no alias stay zeroed. snprintf cuts each alias or MAC to its field and
// always ends it with a zero byte.
tagNasCameraParam Cameras(std::vector<const char*> aliases) {
  tagNasCameraParam table{};
  for (size_t i = 0; i < aliases.size() && i < 4; ++i) {
    std::snprintf(table.cameras[i].alias, sizeof(table.cameras[i].alias), "%s", aliases[i]);
    std::snprintf(table.cameras[i].MacAddr, sizeof(table.cameras[i].MacAddr), "mac%zu", i);
  }
  return table;
}

// Names every accessory entry after its place, 8 zones of 4 places each, so an expected text shows
// which entry was read. For example, list[1][2] is "Z1P2".
tagSTRU_WVR_ALARM_DEVICE_LIST Accessories() {
  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  for (int zone = 0; zone < 8; ++zone) {
    for (int place = 0; place < 4; ++place) {
      std::snprintf(list.list[zone][place].alias, sizeof(list.list[zone][place].alias), "Z%dP%d", zone, place);
    }
  }
  return list;
}

// The generic alarm text is the name followed directly by the two localized words, with no space
// between them. With an empty name only the two words remain.
std::string Happened(const std::string& name) { return name + Localized("loc_Happen") + Localized("loc_Alarm"); }

// Each case gives an alarm type, the alarm channel and the exact text expected. The channel picks
// the camera alias by index, so channel 1 is "Gate".
TEST(WVRAlarmText, EachTypeAsThePartSaysIt) {
  const tagNasCameraParam cameras = Cameras({"Door", "Gate", "Yard", "Shed"});
  const tagSTRU_WVR_ALARM_DEVICE_LIST accessories = Accessories();
  struct Case {
    int32_t type;
    int32_t channel;
    std::string text;
  };
  // The three accessory cases agree with entry number type − 64, counted four places per zone. For
  // example, 70 → 6 → zone 1, place 2, and 95 → 31 → zone 7, place 3. The remote-control types 66
  // and 67 and the accessory types give the same text whatever the channel is.
  const std::vector<Case> cases = {
      {32, 1, "Gate " + Localized("loc_QVTAlarmTypeMotionStart")},
      {33, 0, "Door " + Localized("loc_QVTAlarmTypeGPIOStart")},
      {36, 2, "Yard " + Localized("loc_QVTAlarmTypeAudioStart")},
      {37, 3, "Shed " + Localized("loc_QVTAlarmTypeIR")},
      {38, 1, "Gate " + Localized("loc_QVTAlarmTypeDoorSensor")},
      {39, 1, "Gate " + Localized("loc_QVTAlarmTypeSmoke")},
      {40, 1, "Gate " + Localized("loc_QVTAlarmTypeBellitf")},
      {66, 1, Localized("loc_RemoteControl") + " " + Localized("loc_Doorbell") + " " + Localized("loc_Alarm")},
      {67, 1, Localized("loc_RemoteControl") + " " + Localized("loc_EmergencyCall") + " " + Localized("loc_Alarm")},
      {68, 1, Happened("Z1P0")},
      {70, 1, Happened("Z1P2")},  // zone 1, place 2
      {95, 1, Happened("Z7P3")},
      // No text of their own: the camera's generic one.
      {34, 1, Happened("Gate")},
      {35, 2, Happened("Yard")},
      {41, 1, Happened("Gate")},
      {64, 1, Happened("Gate")},
      {65, 1, Happened("Gate")},
      {96, 1, Happened("Gate")},
      {25, 0, Happened("Door")},
      // An alarm channel outside 0-3 names no camera.
      {32, 4, " " + Localized("loc_QVTAlarmTypeMotionStart")},
      {41, -1, Happened("")},
  };
  // The streamed type and channel say which row of the table failed.
  for (const Case& c : cases) {
    EXPECT_EQ(qvt::JudgeWVRAlarmTypeWith(c.type, c.channel, cameras, accessories), c.text)
        << "type " << c.type << " channel " << c.channel;
  }
  // Before the lists arrive the names are empty.
  EXPECT_EQ(qvt::JudgeWVRAlarmTypeWith(32, 1, {}, {}), " " + Localized("loc_QVTAlarmTypeMotionStart"));
  // With no accessory list, an accessory type falls back to the generic text with an empty name.
  EXPECT_EQ(qvt::JudgeWVRAlarmTypeWith(70, 1, {}, {}), Happened(""));
}

// The fixture is itself the screen's delegate. The screen stays laid over the world for the whole
// test, so frames and taps can be checked.
class WVRAlarms : public ::testing::Test, public qvt::WVRVideoDelegate {
 protected:
  // The order matters: the recorder must be online before the screen is built. The camera and
  // accessory tables must reach the screen before any alarm, or every name would be empty.
  // Clearing the recorder's calls at the end leaves only each test's own calls to check.
  void SetUp() override {
    const int32_t id = world_.AddDevice(qvt::kDeviceWVR, "Garage", "WVR-000001-AAAAA");
    // A fatal failure here ends SetUp before the recorder lookup can use a bad id.
    ASSERT_GE(id, 1);
    recorder_ = world_.devices().Recorder(id);
    recorder_->setStatus(qvt::kStatusOnline);
    screen_ = std::make_shared<Screen>(world_.services());
    screen_->setWVRIndex(0);
    screen_->setDelegate(this);
    world_.LayOver(screen_->view());
    // The answers are played from a worker thread, as the recorder delivers them. They are only
    // handled once RunUntilIdle drains the main loop.
    fakes::OnWorkerThread([&] {
      recorder_->PlayAnswer(&qvt::QVTWVRParamDelegate::WVRCameraParam, Cameras({"Door", "Gate", "Yard", "Shed"}));
      recorder_->PlayAnswer(&qvt::QVTWVRParamDelegate::WVRSmartAlarm, Accessories());
    });
    world_.driver().RunUntilIdle();
    recorder_->ClearCalls();
  }
  // screen_ may already be null, because a test can drop the screen itself.
  void TearDown() override {
    if (screen_) screen_->view()->RemoveFromSuperview();
    screen_.reset();
  }
  // The delegate's removal callback is not under test, so it does nothing.
  void RemoveWVRPlayView() override {}
  // The recorder's alarm, then the app delegate's notice on the main loop.
  void Alarm(int32_t type, int32_t channel, bool run = true) {
    recorder_->setAlarmType(type);
    recorder_->setAlarmChannel(channel);
    world_.services().notifications->Post(qvt::AppNotification::kWVRShowAlarmMsg);
    if (run) world_.driver().RunUntilIdle();
  }
  // Calls made while enlarging are cleared, so stream checks see only what follows.
  void FullScreen(int channel) {
    screen_->EnlargeFullScreenWith(channel);
    world_.driver().FinishAnimations();
    ASSERT_TRUE(screen_->isFullScreen());
    recorder_->ClearCalls();
  }
  // Counts only direct subviews with the alert tag. A replaced question must still leave exactly
  // one.
  size_t Questions() const {
    size_t n = 0;
    for (const auto& v : screen_->view()->subviews()) n += v->tag() == Screen::kAlertTag;
    return n;
  }

  ScreenWorld world_;
  std::shared_ptr<fakes::FakeRecorder> recorder_;
  std::shared_ptr<Screen> screen_;
};

TEST_F(WVRAlarms, TheLabelShowsThirtySecondsFromTheAlarmThatFoundItHidden) {
  const std::string motion = "Gate " + Localized("loc_QVTAlarmTypeMotionStart");
  // The main loop is not run, so the label is still hidden right after the post.
  Alarm(32, 1, /*run=*/false);
  EXPECT_TRUE(screen_->AlarmLabel(1)->hidden()) << "handled at the next pass, not in the post";
  world_.driver().RunUntilIdle();
  EXPECT_FALSE(screen_->AlarmLabel(1)->hidden());
  EXPECT_EQ(screen_->AlarmLabel(1)->text(), motion);
  // The label spans the width of a grid tile, 284.
  EXPECT_EQ(screen_->AlarmLabel(1)->frame(), Rect(0, 15, 284, 20));
  EXPECT_EQ(Questions(), 0u) << "never a question in the grid";
  world_.driver().SavePicture(PictureFile("wvr_alarm_label.png"));

  // A second alarm 20 s later replaces the text; the label still goes 30 s
  // after the first.
  world_.driver().Advance(20s);
  Alarm(38, 1);
  EXPECT_EQ(screen_->AlarmLabel(1)->text(), "Gate " + Localized("loc_QVTAlarmTypeDoorSensor"));
  world_.driver().Advance(9900ms);
  EXPECT_FALSE(screen_->AlarmLabel(1)->hidden());
  world_.driver().Advance(200ms);
  EXPECT_TRUE(screen_->AlarmLabel(1)->hidden());
  // Hiding the label also clears its text.
  EXPECT_EQ(screen_->AlarmLabel(1)->text(), "");
  // The next alarm starts a fresh 30 s; a channel outside 0-3 changes nothing.
  Alarm(70, 1);
  EXPECT_EQ(screen_->AlarmLabel(1)->text(), Happened("Z1P2"));
  // Channel 5 shows no other tile's label and does not restart channel 1's timer.
  Alarm(32, 5);
  for (int c : {0, 2, 3}) EXPECT_TRUE(screen_->AlarmLabel(c)->hidden()) << c;
  // 30 s after the Z1P2 alarm, channel 1's label is gone.
  world_.driver().Advance(30s);
  EXPECT_TRUE(screen_->AlarmLabel(1)->hidden());
}

TEST_F(WVRAlarms, AnotherChannelsAlarmInFullScreenAsksAndCancelKeepsTheChannel) {
  FullScreen(0);
  // An alarm for the channel on screen only shows its label.
  Alarm(32, 0);
  EXPECT_EQ(Questions(), 0u) << "the alarm of the channel on screen asks nothing";
  EXPECT_FALSE(screen_->AlarmLabel(0)->hidden());

  // The question numbers channels from 1, so channel 2 reads "3:". The camera alias, the alarm
  // text and the switch question follow it.
  Alarm(36, 2);
  ASSERT_EQ(Questions(), 1u);
  EXPECT_TRUE(screen_->isShowingAlert());
  EXPECT_EQ(screen_->AlertLabel()->text(), Localized("loc_Video") + "3:Yard " +
                                               Localized("loc_QVTAlarmTypeAudioStart") + "," +
                                               Localized("loc_WhetherToSwitchVideoViewing"));
  EXPECT_EQ(screen_->AlertView()->frame(), Rect(144, 85, 280, 150));
  // All four bar buttons stay disabled while the question is up.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(screen_->BarButtonAt(i)->enabled()) << i;
  EXPECT_FALSE(screen_->AlarmLabel(2)->hidden()) << "the alarm channel's own label too";
  // Taps on the full-screen tile do nothing meanwhile: the bars stay out.
  world_.driver().TapAt(*screen_->Tile(0), {40, 40});
  world_.driver().Advance(1s);
  EXPECT_EQ(screen_->BottomView()->frame().y(), 320);
  EXPECT_TRUE(screen_->isFullScreen());
  world_.driver().SavePicture(PictureFile("wvr_alarm_question.png"));

  // A later alarm replaces the question.
  Alarm(37, 3);
  ASSERT_EQ(Questions(), 1u);
  EXPECT_EQ(screen_->AlertLabel()->text().substr(0, Localized("loc_Video").size() + 2), Localized("loc_Video") + "4:");

  // Cancel removes the question and enables the bars again. It leaves channel 0 full screen and
  // recording, and opens no stream.
  world_.driver().Tap(*screen_->AlertButtonAt(Screen::kAlertCancel));
  world_.driver().FinishAnimations();
  EXPECT_EQ(Questions(), 0u);
  EXPECT_FALSE(screen_->isShowingAlert());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(screen_->BarButtonAt(i)->enabled()) << i;
  EXPECT_TRUE(screen_->isFullScreen());
  EXPECT_EQ(screen_->RecordChannel(), 0);
  EXPECT_TRUE(recorder_->CallsOf("OpenStream").empty());
}

TEST_F(WVRAlarms, DetermineReturnsTheChannelToTheGridAndEnlargesTheAlarmChannel) {
  FullScreen(0);
  // Tapping the tile slides the bars in, which takes 1 s, so the listen button can be tapped.
  world_.driver().Tap(*screen_->Tile(0));
  world_.driver().Advance(1s);  // the bars slide in
  world_.driver().Tap(*screen_->BarButtonAt(Screen::kListenButton));
  // Listening's own calls are cleared, so only the calls made by Determine are checked.
  recorder_->ClearCalls();
  Alarm(32, 2);
  world_.driver().Tap(*screen_->AlertButtonAt(Screen::kAlertDetermine));
  world_.driver().FinishAnimations();
  EXPECT_EQ(Questions(), 0u);
  // Listening stops on channel 0 before the switch, and the listen button is deselected.
  EXPECT_EQ(recorder_->CallsOf("CloseSound"), Calls{"CloseSound 0"}) << "listening ends with the old channel";
  // Both channels' streams are closed and opened again, in this order. Channel 0 is reopened at
  // its grid size and channel 2 full screen.
  EXPECT_EQ(recorder_->CallsOf("CloseStream"), (Calls{"CloseStream 0", "CloseStream 2"}));
  EXPECT_EQ(recorder_->CallsOf("OpenStream"), (Calls{"OpenStream 0 2", "OpenStream 2 1"}));
  EXPECT_TRUE(screen_->BottomView()->hidden());
  EXPECT_FALSE(screen_->BarButtonAt(Screen::kListenButton)->selected());
  EXPECT_EQ(screen_->Tile(0)->frame(), Rect(0, 0, 284, 160));
  // The grid is 2×2 tiles of 284×160 inside the 568×320 view. Channel 0 goes back to (0, 0) and
  // channel 2 fills the whole view.
  EXPECT_EQ(screen_->Tile(2)->frame(), Rect(0, 0, 568, 320));
  EXPECT_TRUE(screen_->isFullScreen());
  EXPECT_EQ(screen_->RecordChannel(), 2);
  EXPECT_TRUE(screen_->VerticalLine()->hidden());
  // The alarm label follows its tile's width, 568 here.
  EXPECT_EQ(screen_->AlarmLabel(2)->frame(), Rect(0, 15, 568, 20));
  // Back from the alarm channel: to its own grid place.
  screen_->WVRBackButtonClick();
  world_.driver().FinishAnimations();
  EXPECT_EQ(screen_->Tile(2)->frame(), Rect(0, 160, 284, 160));
  EXPECT_FALSE(screen_->isFullScreen());
}

// The question lives in the screen's own view, so removing that view takes the question with it.
TEST_F(WVRAlarms, ClosingWithAQuestionAndLabelsUpLeavesNothingBehind) {
  FullScreen(1);
  Alarm(32, 3);
  ASSERT_EQ(Questions(), 1u);
  qvt::ui::View* box = screen_->AlertView();
  EXPECT_EQ(box->superview(), screen_->view().get());
  screen_->view()->RemoveFromSuperview();
  screen_.reset();
  // No assertion follows. Advancing past the 30 s label timer must run without the destroyed
  // screen.
  world_.driver().Advance(31s);  // the label's timer went with the screen
}

}  // namespace
