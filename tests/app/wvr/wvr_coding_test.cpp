// Learning a WVR's accessories with fake recorders on a manual clock: the
// learning screen's countdown, polls, heard list and the record it binds
// with, and the remote's key grid with its new-remote number and marks.
// The pictures go to build/pictures/app/wvr/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/kit/form_text.h"
#include "app/wvr/wvr_coding_controller.h"
#include "app/wvr/wvr_parts_models.h"
#include "app/wvr/wvr_remote_code_controller.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/record_of.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

using fakes::RecordOf;

// Builds a heard list of at most 16 codes. The count defaults to the number of codes given, and
// -100 marks "not given", so a test can pass any other count, zero or negative. For example,
// Heard({1, 2, 3, 4, 5}, 40) holds five codes but says 40.
tagSTRU_NAS_ALARM_DEVICE_LIST Heard(std::vector<int32_t> codes, int32_t count = -100) {
  tagSTRU_NAS_ALARM_DEVICE_LIST r{};
  for (size_t i = 0; i < codes.size() && i < 16; ++i) r.KeyValue[i] = codes[i];
  r.count = count == -100 ? static_cast<int32_t>(codes.size()) : count;
  return r;
}

// Remote k's coded keys, each with an alias.
void CodeRemote(tagSTRU_WVR_ALARM_DEVICE_LIST& list, int remote, std::vector<int> keys, const std::string& alias) {
  // Remote r's keys are entries 4r to 4r+3 of zone 0, so remote 2, key 1 is entry 9. Each alarm
  // key is 1000 plus the entry number, which keeps every value distinct.
  for (int key : keys) {
    auto& e = list.list[0][4 * remote + key];
    e.alarmCam = kAlarmEntryCoded;
    e.alarmKey = 1000 + 4 * remote + key;
    StoreText(alias, e.alias);
  }
}

// The fixture is delegate to both screens and counts how often each reports.
class WVRCoding : public ::testing::Test, public WVRCodingDelegate, public RemoteCodeDelegate {
 protected:
  void UpdateCodeStatus() override { ++codings_; }
  void UpdateRemoteCodeParam() override { ++remote_updates_; }
  void SetUp() override {
    // The first device added is looked up as recorder 1.
    ASSERT_GE(world_.AddDevice(kDeviceWVR, "Garage", "WVRSIM-000001-QVTQA"), 1);
    wvr_ = world_.devices().Recorder(1);
    ASSERT_NE(wvr_, nullptr);
  }
  // Sets every field the learning screen reads before it is pushed. The remote key defaults to 0,
  // and the fixture is the delegate so codings_ counts the reports.
  std::shared_ptr<QVTWVRCodingController> Coding(int section, int row, int add, int key = 0) {
    auto screen = std::make_shared<QVTWVRCodingController>(world_.services(), 0);
    screen->setCodingSection(section);
    screen->setCodingRow(row);
    screen->setAddRow(add);
    screen->setRemoteBtnTag(key);
    screen->setDelegate(this);
    return screen;
  }
  // Plays the record from a worker thread, as the recorder does, then drains the main loop. The
  // screen has therefore handled it by the time this returns.
  template <class R>
  void Answer(void (QVTWVRParamDelegate::*method)(const R&), const R& record) {
    fakes::OnWorkerThread([&] { wvr_->PlayAnswer(method, record); });
    world_.driver().RunUntilIdle();
  }
  // Calls made exactly so ("GetParam 8478").
  size_t Count(const std::string& call) {
    const auto calls = wvr_->Calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
  size_t Polls() { return Count("GetParam 8478"); }
  // Returns "?" when there is no title label, so the check fails instead of dereferencing null.
  std::string Title(QVTWVRCodingController& s) { return s.lbTitle() ? s.lbTitle()->text() : "?"; }

  ScreenWorld world_;
  Stack stack_{world_};
  std::shared_ptr<fakes::FakeRecorder> wvr_;
  int codings_ = 0;
  int remote_updates_ = 0;
};

TEST_F(WVRCoding, NothingHeardPollsFifteenTimesThenShowsAnEmptyList) {
  auto screen = Coding(kWVRDoorContactGroup, -1, 0);
  stack_.Push(screen);
  // Opening asks once with its own GetParam and starts a 15 s count.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8477"}));
  ASSERT_TRUE(screen->IsListening());
  EXPECT_EQ(screen->Number(), 15);
  EXPECT_EQ(Title(*screen), Localized("loc_BindingTerminal"));
  // The count is drawn with its number bold in teal, the rest grey.
  const auto& text = screen->CountDownLabel()->attributed_text();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text, Localized("loc_CountDown15"));
  const size_t at = text->text.find("15");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text->ColorAt(at, ui::Color::Black()), ui::Color::RGB(30, 144, 134));
  EXPECT_EQ(text->FontAt(at, ui::Font::System(10)).size, 30);
  EXPECT_EQ(text->FontAt(0, ui::Font::System(10)).size, 18);
  EXPECT_EQ(screen->CoverPicture()->animation_images().size(), 8u);
  world_.driver().SavePicture(wvr_test::PictureDir() / "coding_countdown.png");

  // Each second sends one poll and lowers the count by one: after 1 s, one poll and 14.
  world_.driver().Advance(1s);
  EXPECT_EQ(Polls(), 1u);
  EXPECT_EQ(screen->CountDownLabel()->attributed_text()->text, Localized("loc_CountDown14"));
  // At 14 s there have been 14 polls and the screen still listens. The 15th poll, at 15 s, ends
  // the count, changes the title and shows an empty list.
  world_.driver().Advance(13s);
  EXPECT_EQ(Polls(), 14u);
  EXPECT_TRUE(screen->IsListening());
  world_.driver().Advance(1s);
  EXPECT_EQ(Polls(), 15u);
  EXPECT_FALSE(screen->IsListening());
  EXPECT_EQ(Title(*screen), Localized("loc_OptionalAccessories"));
  EXPECT_EQ(screen->SmartCodeTable()->NumberOfRows(0), 0);
  world_.driver().Advance(10s);
  EXPECT_EQ(Polls(), 15u) << "the polls end with the count";
  // Each pull asks once more; back sends nothing.
  world_.driver().PullToRefresh(*screen->SmartCodeTable());
  world_.driver().RunUntilIdle();
  EXPECT_EQ(Polls(), 16u);
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());
  EXPECT_EQ(codings_, 0);
}

TEST_F(WVRCoding, TheFirstHeardListEndsTheCountAndANamedEntryIsBound) {
  auto screen = Coding(kWVRDoorContactGroup, -1, 1);
  stack_.Push(screen);
  world_.driver().Advance(3s);
  // One poll per second, so three after 3 s.
  EXPECT_EQ(Polls(), 3u);
  Answer(&QVTWVRParamDelegate::WVRDevListParam, Heard({4401, 4402}));
  // The first heard list ends the count at once. Its rows are named with the group's word and a
  // 1-based number.
  EXPECT_FALSE(screen->IsListening());
  EXPECT_EQ(Title(*screen), Localized("loc_OptionalAccessories"));
  ASSERT_EQ(screen->SmartCodeTable()->NumberOfRows(0), 2);
  EXPECT_EQ(screen->SmartCodeTable()->CellForRow({0, 0})->text_label().text(), Localized("loc_DoorContact") + "1");
  EXPECT_EQ(screen->SmartCodeTable()->CellForRow({0, 1})->text_label().text(), Localized("loc_DoorContact") + "2");
  // No poll is sent after the answer.
  world_.driver().Advance(5s);
  EXPECT_EQ(Polls(), 3u);
  world_.driver().SavePicture(wvr_test::PictureDir() / "coding_heard.png");

  // Cancel does nothing; Determine binds the row under the typed name.
  world_.driver().SelectRow(*screen->SmartCodeTable(), 0, 1);
  world_.driver().PressAlertButton("loc_Cancel");
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());
  world_.driver().SelectRow(*screen->SmartCodeTable(), 0, 1);
  auto* alert = dynamic_cast<ui::AlertView*>(world_.driver().TopDialog());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), Localized("loc_AliasSet"));
  // The name field starts with the row's own name.
  EXPECT_EQ(alert->TextFieldAtIndex(0)->text(), Localized("loc_DoorContact") + "2");
  alert->TextFieldAtIndex(0)->SetText("Hall & stairs");
  world_.driver().PressAlertButton("loc_Determine");
  world_.driver().FinishAnimations();
  // One SetParam is sent. It binds row 1's code, 4402, in the door-contact zone 1 under entry 1,
  // the add row given to Coding, and with the typed name. Then the delegate is told once and the
  // screen leaves.
  ASSERT_EQ(wvr_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8220 48"}));
  const auto r = RecordOf<NasAlarmValueParam>(wvr_->SetRecords().back());
  EXPECT_EQ(r.modulevalue, 4402);
  EXPECT_EQ(r.zone, 1);
  EXPECT_EQ(r.sit, 1);
  EXPECT_EQ(FieldText(r.modulealias), "Hall & stairs");
  EXPECT_EQ(r.clear, 0);
  EXPECT_EQ(codings_, 1);
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(WVRCoding, TheBoundZoneAndEntryFollowTheOpener) {
  struct Case {
    int section, row, add, key;
    std::string remote_name;
    int zone, sit;
    std::string first_row;
  } cases[] = {
      {kWVRRemoteGroup, -1, 2, 1, "", 0, 9, Localized("loc_RemoteControl") + "1"},
      {kWVRRemoteGroup, 2, 0, 1, "Gate", 0, 9, "Gate"},
      {kWVRRemoteGroup, 0, 3, 3, "Car", 0, 3, "Car"},
      {kWVRSmokeGroup, -1, 3, 0, "", 3, 3, Localized("loc_Smoke") + "1"},
      {kWVRGasGroup, -1, 0, 2, "", 4, 0, Localized("loc_GasInduction") + "1"},
      {kWVRMotionGroup, -1, 2, 0, "", 2, 2, Localized("loc_MotionSensing") + "1"},
  };
  for (const Case& c : cases) {
    auto screen = Coding(c.section, c.row, c.add, c.key);
    screen->setRemoteName(c.remote_name);
    stack_.Push(screen);
    // The first poll has gone out before the heard list is answered.
    world_.driver().Advance(1s);  // the first poll
    Answer(&QVTWVRParamDelegate::WVRDevListParam, Heard({77}));
    EXPECT_EQ(screen->RowText(0), c.first_row) << c.section << "/" << c.row;
    const NasAlarmValueParam r = screen->BindingRecord(0, "");
    EXPECT_EQ(r.modulevalue, 77);
    EXPECT_EQ(r.zone, c.zone) << c.section << "/" << c.row;
    EXPECT_EQ(r.sit, c.sit) << c.section << "/" << c.row;
    EXPECT_EQ(FieldText(r.modulealias), "") << "an empty name stays empty";
    // The screen is popped, so each case gets a fresh learning screen.
    stack_.Pop();
  }
  // A long name is cut to 31 bytes before a character that would not fit.
  auto screen = Coding(kWVRDoorContactGroup, -1, 0);
  stack_.Push(screen);
  world_.driver().Advance(1s);
  Answer(&QVTWVRParamDelegate::WVRDevListParam, Heard({1}));
  // 30 'a' plus the two-byte 'é' come to 32 bytes. That is past the 31-byte field, so the 'é' is
  // dropped whole and byte 31 holds the zero.
  const std::string name = std::string(30, 'a') + "é";
  const NasAlarmValueParam r = screen->BindingRecord(0, name);
  EXPECT_EQ(FieldText(r.modulealias), std::string(30, 'a'));
  EXPECT_EQ(r.modulealias[31], '\0');
}

TEST_F(WVRCoding, HeardCountsOutsideTheListAreClamped) {
  // 40 is clamped to the list's 16 entries, and zero or negative counts give no rows. 5 lists all
  // five codes.
  for (auto [count, rows] : std::vector<std::pair<int32_t, int>>{{40, 16}, {0, 0}, {-3, 0}, {5, 5}}) {
    auto screen = Coding(kWVRDoorContactGroup, -1, 0);
    stack_.Push(screen);
    world_.driver().Advance(1s);
    Answer(&QVTWVRParamDelegate::WVRDevListParam, Heard({1, 2, 3, 4, 5}, count));
    EXPECT_EQ(screen->SmartCodeTable()->NumberOfRows(0), rows) << count;
    stack_.Pop();
  }
}

TEST_F(WVRCoding, ClosingTheScreenStopsItsPolls) {
  auto screen = Coding(kWVRDoorContactGroup, -1, 0);
  stack_.Push(screen);
  // Two polls have been sent by 2 s. After the screen is dropped no timer sends another, even 20 s
  // later.
  world_.driver().Advance(2s);
  stack_.Pop();
  screen.reset();
  world_.driver().Advance(20s);
  EXPECT_EQ(Polls(), 2u);
}

// ---------------------------------------------------------------- remote keys

class WVRRemoteKeys : public WVRCoding {
 protected:
  // Rebuilds the shared remote list from the alarm list and sets up a remote screen on it.
  // with_delegate decides whether the way back can count in remote_updates_. The pusher keeps each
  // learning screen instead of showing it, so tests can read how it was set up.
  std::shared_ptr<QVTRemoteCodeController> Keys(int row, tagSTRU_WVR_ALARM_DEVICE_LIST list, bool with_delegate) {
    remotes_ = std::make_shared<WVRCodeStatusList>(RemoteControls(list));
    auto screen = std::make_shared<QVTRemoteCodeController>(world_.services(), 0);
    screen->setRemoteSection(kWVRRemoteGroup);
    screen->setRemoteRow(row);
    screen->setRemoteArray(remotes_);
    if (with_delegate) screen->setDelegate(this);
    screen->setPusher([this](std::shared_ptr<QVTWVRCodingController> c) { pushed_.push_back(std::move(c)); });
    return screen;
  }
  // A key counts as marked when its button is selected.
  std::vector<bool> Marks(QVTRemoteCodeController& s) {
    std::vector<bool> out;
    for (int k = 0; k < 4; ++k) out.push_back(s.KeyButton(k)->selected());
    return out;
  }
  // The learning screen reports a coding; the screen re-reads 1.5 s later.
  void Coded(QVTRemoteCodeController& s, const tagSTRU_WVR_ALARM_DEVICE_LIST& list) {
    s.UpdateCodeStatus();
    EXPECT_TRUE(s.IsBusy());
    const size_t reads = Count("GetParam 8474");
    world_.driver().Advance(1400ms);
    EXPECT_EQ(Count("GetParam 8474"), reads);
    world_.driver().Advance(100ms);
    EXPECT_EQ(Count("GetParam 8474"), reads + 1);
    Answer(&QVTWVRParamDelegate::WVRSmartAlarm, list);
    EXPECT_FALSE(s.IsBusy());
  }

  std::shared_ptr<WVRCodeStatusList> remotes_;
  std::vector<std::shared_ptr<QVTWVRCodingController>> pushed_;
};

TEST_F(WVRRemoteKeys, ANewRemoteTakesTheLowestFreeNumberAndIsMarkedAfterTheReread) {
  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  CodeRemote(list, 0, {0, 1}, "Car");
  CodeRemote(list, 1, {2}, "Bike");
  auto screen = Keys(-1, list, true);
  stack_.Push(screen);
  // A new remote has no number until a key is tapped.
  EXPECT_EQ(screen->ArrIndex(), -1);
  EXPECT_TRUE(wvr_->CallsOf("GetParam").empty()) << "nothing is asked on opening";
  EXPECT_EQ(Marks(*screen), (std::vector<bool>{false, false, false, false}));

  world_.driver().Tap(*screen->KeyButton(1));
  ASSERT_EQ(pushed_.size(), 1u);
  // Remotes 0 and 1 already have coded keys, so the new remote takes number 2. It is pushed as add
  // row 2, with no coding row and key tag 1.
  EXPECT_EQ(screen->ArrIndex(), 2);
  EXPECT_EQ(pushed_[0]->AddRow(), 2);
  EXPECT_EQ(pushed_[0]->CodingRow(), -1);
  EXPECT_EQ(pushed_[0]->RemoteBtnTag(), 1);
  EXPECT_EQ(pushed_[0]->CodingSection(), kWVRRemoteGroup);

  // The WVR codes entry 9 (remote 2, key 1) under the given name.
  CodeRemote(list, 2, {1}, "Gate");
  screen->UpdateCodeStatus();
  world_.driver().Tap(*screen->KeyButton(0));
  EXPECT_EQ(pushed_.size(), 1u) << "a key does nothing while the spinner turns";
  world_.driver().Advance(1500ms);
  Answer(&QVTWVRParamDelegate::WVRSmartAlarm, list);
  // After the reread, key 1 is marked and the screen's row becomes 2. The shared list object is
  // refilled and now holds three remotes.
  EXPECT_EQ(Marks(*screen), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(screen->RemoteRow(), 2);
  ASSERT_EQ(remotes_->size(), 3u) << "the shared list is rebuilt in place";
  EXPECT_EQ((*remotes_)[2].Coded, 2);
  world_.driver().SavePicture(wvr_test::PictureDir() / "remote_keys.png");

  // From now on the remote is an existing one, under its name.
  world_.driver().Tap(*screen->KeyButton(3));
  ASSERT_EQ(pushed_.size(), 2u);
  EXPECT_EQ(pushed_[1]->CodingRow(), 2);
  EXPECT_EQ(pushed_[1]->RemoteName(), "Gate");
  EXPECT_EQ(pushed_[1]->RemoteBtnTag(), 3);

  // Back after an answer tells the opener.
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  // The delegate is told once, because an answer came before back was pressed.
  EXPECT_EQ(remote_updates_, 1);
}

TEST_F(WVRRemoteKeys, AnExistingRemoteShowsItsKeysAndLosesAKeyTheWVRDropped) {
  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  CodeRemote(list, 0, {0}, "Car");
  CodeRemote(list, 2, {0, 3}, "Gate");
  auto screen = Keys(1, list, false);
  stack_.Push(screen);
  // The remote list holds remotes 0 and 2, so row 1 is remote 2.
  EXPECT_EQ(screen->ArrIndex(), 2);
  EXPECT_EQ(Marks(*screen), (std::vector<bool>{true, false, false, true}));

  world_.driver().Tap(*screen->KeyButton(1));
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0]->CodingRow(), 2);
  EXPECT_EQ(pushed_[0]->RemoteName(), "Gate");
  // The bound entry is 4·2 + 1 = 9.
  EXPECT_EQ(pushed_[0]->BindingRecord(0, "Gate").sit, 9);

  // The WVR codes the disarm key and has dropped the emergency key.
  CodeRemote(list, 2, {1}, "Gate");
  // Entry 11 is remote 2, key 3. Clearing its coded mark drops that key from the marks.
  list.list[0][11].alarmCam = 0;
  Coded(*screen, list);
  EXPECT_EQ(Marks(*screen), (std::vector<bool>{true, true, false, false}));

  // Opened from a row: nobody is told on the way back.
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  // No delegate was set, so the way back reports nothing.
  EXPECT_EQ(remote_updates_, 0);
}

TEST_F(WVRRemoteKeys, ANewRemoteTheWVRDidNotCodeStaysNew) {
  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  auto screen = Keys(-1, list, true);
  stack_.Push(screen);
  // With no coded remote, a new remote takes number 0.
  EXPECT_EQ(screen->ArrIndex(), 0);
  world_.driver().Tap(*screen->KeyButton(2));
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_[0]->AddRow(), 0);
  // The reread still shows nothing coded, so the remote stays new: row -1 and no marks.
  Coded(*screen, list);
  EXPECT_EQ(screen->RemoteRow(), -1);
  EXPECT_EQ(Marks(*screen), (std::vector<bool>{false, false, false, false}));
  world_.driver().Tap(*screen->KeyButton(2));
  ASSERT_EQ(pushed_.size(), 2u);
  // The next tap is again a new remote 0.
  EXPECT_EQ(pushed_[1]->AddRow(), 0);
  EXPECT_EQ(pushed_[1]->CodingRow(), -1);
}

}  // namespace
