// The WVR accessories with fake recorders: the models read from the WVR's
// records and the records sent back, the found cameras' binding as a table
// of cases, the pop-up menu, the accessories screen (groups, the one menu,
// deletes and renames, its re-reads and the parameter slot) and the found
// cameras' ticks and Done.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/form_text.h"
#include "app/wvr/wvr_cells.h"
#include "app/wvr/wvr_parts_manage_controller.h"
#include "app/wvr/wvr_parts_models.h"
#include "app/wvr/wvr_popup_view_controller.h"
#include "app/wvr/wvr_search_camera_controller.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/record_of.h"
#include "tests/app/wvr/parts_screen_probe.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

using fakes::RecordOf;

// Builds a camera model whose name defaults to "cam-" plus the MAC and whose IP ends in the MAC
// text. For example, Cam(0, "n1") gets host "127.0.3.n1", which the entry check further down
// expects. The port is always 81.
QVTWVRCameraModel Cam(int channel, const std::string& mac, const std::string& name = "") {
  QVTWVRCameraModel m;
  m.CamIndex = channel;
  m.CamMac = mac;
  m.CamName = name.empty() ? "cam-" + mac : name;
  m.CamIP = "127.0.3." + mac;
  m.CamPort = 81;
  return m;
}

// Fills one record entry for each listed channel, named "channel N" with MAC text "N". Unlisted
// channels stay zeroed, and Macs reads them back as "". So Channels({0, 2}) gives {"0", "", "2",
// ""}.
tagNasCameraParam Channels(const std::vector<int>& bound) {
  tagNasCameraParam p{};
  for (int ch : bound) {
    FillCameraEntry(Cam(ch, std::to_string(ch), "channel " + std::to_string(ch)), p.cameras[ch]);
  }
  return p;
}

// Marks one entry of the alarm list as coded with the given key and alias. zone picks the row of
// list.list and entry picks the slot in it; the entry's other fields are left as they were.
void Code(tagSTRU_WVR_ALARM_DEVICE_LIST& list, int zone, int entry, int key, const std::string& alias) {
  auto& e = list.list[zone][entry];
  e.alarmCam = kAlarmEntryCoded;
  e.alarmKey = key;
  StoreText(alias, e.alias);
}

// The channels of a record by MAC text ("" for a free one).
std::vector<std::string> Macs(const tagNasCameraParam& p) {
  std::vector<std::string> out;
  for (const auto& c : p.cameras) out.push_back(FieldText(c.MacAddr));
  return out;
}

// ---------------------------------------------------------------- models

TEST(WVRPartsModels, ListsAreReadFromTheWVRsRecords) {
  tagNasCameraParam channels = Channels({0, 2});
  StoreText("  \t", channels.cameras[3].MacAddr);  // blank: a free channel
  StoreText("left over", channels.cameras[3].alias);
  // Channel 3 has an alias but its MAC is only whitespace, so it is skipped. Only channels 0 and 2
  // come back, in channel order, which puts channel 2 at index 1.
  const WVRCameraList cameras = BoundCameras(channels);
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[1].CamIndex, 2);
  EXPECT_EQ(cameras[1].CamName, "channel 2");
  EXPECT_EQ(cameras[1].CamPort, 81);

  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  // Remote 0: only its doorbell key, the alias on an uncoded key before it.
  StoreText("Hall remote", list.list[0][1].alias);
  Code(list, 0, 2, 77, "");
  // Remote 2: arm and emergency.
  Code(list, 0, 8, 11, "Gate");
  Code(list, 0, 11, 14, "Gate");
  Code(list, 1, 1, 500, "Back door");
  Code(list, 1, 6, 600, "beyond the four slots");
  Code(list, 4, 0, 900, "Kitchen gas");
  list.list[2][0].alarmCam = 1;  // paired but not coded
  // Zone 0 is read as remotes of four entries, with entry 4k + j being key j of remote k. Only
  // remotes 0 and 2 have a coded key, so two come back. The alias-only entry 1 belongs to remote 0
  // and makes no remote of its own.
  const WVRCodeStatusList remotes = RemoteControls(list);
  ASSERT_EQ(remotes.size(), 2u);
  // Coded holds the remote's number (0 and 2 here), not a count of keys.
  EXPECT_EQ(remotes[0].Coded, 0);
  // The name comes from the uncoded entry 1, since the coded key's own alias is empty.
  EXPECT_EQ(remotes[0].Alias, "Hall remote");
  EXPECT_EQ(remotes[0].AlarmKey, 77);
  // Each of the remote's four keys gives its alarmCam value. Only key 2 was coded, so only index 2
  // is non-zero.
  EXPECT_EQ(remotes[0].AlarmCamArr, (std::vector<int32_t>{0, 0, 2, 0}));
  EXPECT_EQ(remotes[1].Coded, 2);
  // Entries 8 and 11 are keys 0 and 3 of remote 2, so their key values 11 and 14 sit at indexes 0
  // and 3.
  EXPECT_EQ(remotes[1].AlarmKeyArr, (std::vector<int32_t>{11, 0, 0, 14}));
  // Remote numbers 0 and 2 are taken, so the lowest free one is 1. With no remotes it is 0.
  EXPECT_EQ(LowestFreeSlot(remotes), 1);
  EXPECT_EQ(LowestFreeSlot({}), 0);

  // Only the first four entries of a zone count. Zone 1's coded entry 6 lies past them and is
  // dropped, leaving entry 1.
  const WVRCodeStatusList doors = ZoneAccessories(list, 1);
  ASSERT_EQ(doors.size(), 1u);
  EXPECT_EQ(doors[0].Coded, 1);
  EXPECT_EQ(doors[0].Alias, "Back door");
  // Zone 2's entry has alarmCam 1, not the coded marker, so the zone lists nothing.
  EXPECT_TRUE(ZoneAccessories(list, 2).empty());
  EXPECT_EQ(ZoneAccessories(list, 4).size(), 1u);

  // One record per coded key, at 4k + j; an accessory's one record.
  const auto records = RemoteRecords(remotes[1], true, remotes[1].Alias);
  // Remote 2's two coded keys give two records with sit 4*2+0 = 8 and 4*2+3 = 11. The true
  // argument sets clear to 1, the value a delete sends further down.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].sit, 8);
  EXPECT_EQ(records[1].sit, 11);
  EXPECT_EQ(records[1].modulevalue, 14);
  EXPECT_EQ(records[1].clear, 1);
  const std::string long_name = std::string(29, 'x') + "\xC3\xA9\xC3\xA9" + "tail";  // 37 bytes, é at 29-32
  // The record takes the accessory's zone and uses its entry number, 1, as sit. Passing false
  // leaves clear at 0, as a rename sends it.
  const NasAlarmValueParam rename = AccessoryRecord(doors[0], 1, false, long_name);
  EXPECT_EQ(rename.zone, 1);
  EXPECT_EQ(rename.sit, 1);
  EXPECT_EQ(rename.modulevalue, 500);
  EXPECT_EQ(rename.clear, 0);
  // The field holds 31 bytes. Twenty-nine x's plus both two-byte characters would need 33, so the
  // second character is dropped whole instead of split.
  EXPECT_EQ(FieldText(rename.modulealias), std::string(29, 'x') + "\xC3\xA9") << "cut before a whole character";
}

TEST(WVRPartsModels, DoneBindsTheTickedCamerasToChannels) {
  // a and d sit on channels 0 and 3. n1 to n3 all carry index 0, and the binding gives them
  // channels of its own.
  const QVTWVRCameraModel a = Cam(0, "a"), d = Cam(3, "d");
  QVTWVRCameraModel n1 = Cam(0, "n1"), n2 = Cam(0, "n2"), n3 = Cam(0, "n3");
  const struct {
    const char* name;
    WVRCameraList bound;
    WVRCameraList ticked;
    std::vector<std::string> channels;
  } cases[] = {
      {"bound on 0 and 3, two ticked: channels 1 and 2", {a, d}, {a, d, n1, n2}, {"a", "n1", "n2", "d"}},
      {"an unticked bound camera leaves its channel", {a, d}, {d}, {"", "", "", "d"}},
      {"a bound camera the search missed stays ticked", {a, d}, {a, d}, {"a", "", "", "d"}},
      {"nothing bound: in the order ticked", {}, {n2, n1, n3}, {"n2", "n1", "n3", ""}},
      {"nothing bound, the middle one unticked", {}, {n2, n3}, {"n2", "n3", "", ""}},
      {"nothing bound, nothing ticked", {}, {}, {"", "", "", ""}},
      {"nothing ticked unbinds every camera", {a, d}, {}, {"", "", "", ""}},
      {"a freed channel goes to the new camera", {a, d}, {d, n1}, {"n1", "", "", "d"}},
  };
  // In every case, a ticked bound camera keeps its channel and an unticked one frees it. New
  // cameras then fill the free channels from the lowest, in the order they were ticked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CameraBinding binding = BindTickedCameras(c.bound, c.ticked);
    EXPECT_EQ(Macs(binding.record), c.channels);
    // The bound list is what the record says.
    EXPECT_EQ(Macs([&] {
                tagNasCameraParam p{};
                for (const auto& m : binding.bound) FillCameraEntry(m, p.cameras[m.CamIndex]);
                return p;
              }()),
              c.channels);
  }
  // An entry carries the whole camera; texts are cut to 31 bytes.
  n1.CamName = std::string(40, 'N');
  n1.CamUser = "admin";
  n1.CamPassword = "secret";
  n1.CamStreamid = 1;
  // n1 takes channel 1, the lowest free one, so entry 1 is the one checked.
  const CameraBinding binding = BindTickedCameras({a, d}, {a, d, n1});
  const __NasCamera& e = binding.record.cameras[1];
  EXPECT_EQ(FieldText(e.alias), std::string(31, 'N'));
  EXPECT_EQ(FieldText(e.host), "127.0.3.n1");
  EXPECT_EQ(FieldText(e.username), "admin");
  EXPECT_EQ(FieldText(e.password), "secret");
  EXPECT_EQ(e.port, 81);
  EXPECT_EQ(e.streamid, 1);
  // Channel 0 still carries a's default name, so the kept camera's entry is written from its own
  // model.
  EXPECT_EQ(FieldText(binding.record.cameras[0].alias), "cam-a") << "a kept camera keeps its entry";
}

// ---------------------------------------------------------------- pop-up menu

class PopupMenu : public ::testing::Test, public PopupDelegate {
 protected:
  // Both delegate calls go into one log, so a test can compare their whole sequence and order.
  void RemovePopupView() override { calls_.push_back("remove"); }
  void EditAccessoriesWith(int32_t code) override { calls_.push_back("edit " + std::to_string(code)); }

  // Shows a pop-up with a fixed title, framed to the root's bounds. Running until idle lets it lay
  // out before a test reads frames or rows.
  std::shared_ptr<QVTPopupViewController> Show(int tag, int rows) {
    auto popup = std::make_shared<QVTPopupViewController>();
    popup->setPopTag(tag);
    popup->setPopRow(rows);
    popup->setPopTitle("Front door");
    popup->setDelegate(this);
    popup->view()->SetFrame(root_->view()->bounds());
    root_->view()->AddSubview(popup->view());
    world_.driver().RunUntilIdle();
    return popup;
  }

  ScreenWorld world_;
  // This member is declared after world_, so the driver exists when its initializer sets the root.
  std::shared_ptr<ui::ViewController> root_ = [this] {
    auto root = std::make_shared<ui::ViewController>();
    world_.driver().SetRoot(root);
    return root;
  }();
  std::vector<std::string> calls_;
};

TEST_F(PopupMenu, RowsReportTheirCodesAndTheBackdropItsTap) {
  const struct {
    int rows;
    double height;
    std::vector<std::string> texts;
  } cases[] = {
      {2, 100, {"Front door", Localized("loc_Delete")}},
      {3, 160, {"Front door", Localized("loc_Delete"), Localized("loc_Rename")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    auto popup = Show(1, c.rows);
    ui::TableView& list = *popup->PopupTable();
    // The list is 100 high for two rows and 160 for three. Its width is 0.8 × 320 = 256, and it is
    // centred vertically in the pop-up.
    EXPECT_DOUBLE_EQ(list.frame().height(), c.height);
    EXPECT_DOUBLE_EQ(list.frame().width(), 0.8 * 320);
    EXPECT_DOUBLE_EQ(list.frame().MidY(), popup->view()->bounds().MidY());
    ASSERT_EQ(list.NumberOfRows(0), c.rows);
    for (int row = 0; row < c.rows; ++row) EXPECT_EQ(list.CellForRow({0, row})->text_label().text(), c.texts[row]);
    calls_.clear();
    // The title row sends nothing, Delete sends code 1 and Rename sends code 3. The tap at x 10
    // falls left of the list, which starts at (320 − 256) / 2 = 32, so the backdrop removes the
    // pop-up.
    for (int row = 0; row < c.rows; ++row) world_.driver().SelectRow(list, 0, row);
    world_.driver().TapAt(*popup->view(), {10, 10});
    const std::vector<std::string> expected =
        c.rows == 2 ? std::vector<std::string>{"edit 1", "remove"} : std::vector<std::string>{"edit 1", "edit 3", "remove"};
    EXPECT_EQ(calls_, expected);
    if (c.rows == 3) world_.driver().SavePicture(wvr_test::PictureDir() / "popup_menu.png");
    popup->view()->RemoveFromSuperview();
  }
  // Rows past the rename row are blank and send nothing.
  auto popup = Show(2, 4);
  calls_.clear();
  EXPECT_EQ(popup->PopupTable()->CellForRow({0, 3})->text_label().text(), "");
  world_.driver().SelectRow(*popup->PopupTable(), 0, 3);
  EXPECT_TRUE(calls_.empty());
}

// ---------------------------------------------------------------- accessories screen

class WVRParts : public ::testing::Test, public SearchCameraDelegate {
 protected:
  // Counts the search screen's callbacks. Only a search screen built with this fixture as its
  // delegate reaches it.
  void UpdateCameraList() override { ++updates_; }
  // Adds a WVR device and keeps its fake recorder, which logs every read and write the screens
  // make.
  void SetUp() override {
    id_ = world_.AddDevice(kDeviceWVR, "Garage", "WVRSIM-000001-QVTQA");
    ASSERT_GE(id_, 1);
    wvr_ = world_.devices().Recorder(id_);
    ASSERT_NE(wvr_, nullptr);
  }
  void Open() {
    screen_ = std::make_shared<QVTWVRPartsManageController>(world_.services(), 0);
    stack_.Push(screen_);
  }
  // Plays a recorded answer from a worker thread, then runs the driver until idle. That way the
  // screen has handled the answer before the test checks it.
  template <class R>
  void Answer(void (QVTWVRParamDelegate::*method)(const R&), const R& record) {
    fakes::OnWorkerThread([&] { wvr_->PlayAnswer(method, record); });
    world_.driver().RunUntilIdle();
  }
  // Answers the screen's three reads in the order it sends them. status must hold four values, one
  // cam_status per channel, all 10 by default.
  void AnswerAll(const tagNasCameraParam& channels, const tagSTRU_WVR_ALARM_DEVICE_LIST& list,
                 std::vector<int32_t> status = {10, 10, 10, 10}) {
    Answer(&QVTWVRParamDelegate::WVRCameraParam, channels);
    Answer(&QVTWVRParamDelegate::WVRSmartAlarm, list);
    tag_STRU_NAS_STATUS_PARAM s{};
    for (size_t i = 0; i < 4; ++i) s.cam_status[i] = status[i];
    Answer(&QVTWVRParamDelegate::WVRDeviceStatusParam, s);
  }
  wvr_test::PartsScreenProbe Probe() { return {world_.driver(), *screen_}; }
  std::string HeaderText(int section) { return Probe().HeaderText(section); }
  ui::Button& AddButton(int section) { return Probe().AddButton(section); }
  void OpenGroup(int section) { Probe().OpenGroup(section); }
  void LongPress(int section, int row) { Probe().LongPress(section, row); }
  void PickMenuRow(int row) {
    ASSERT_NE(screen_->Popup(), nullptr);
    world_.driver().SelectRow(*screen_->Popup()->PopupTable(), 0, row);
    world_.driver().RunUntilIdle();
  }
  std::vector<std::string> Sets() { return wvr_->CallsOf("SetParam"); }

  ScreenWorld world_;
  Stack stack_{world_};
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeRecorder> wvr_;
  std::shared_ptr<QVTWVRPartsManageController> screen_;
  int updates_ = 0;
};

TEST_F(WVRParts, GroupsShowTheirCountsAndAddButtonsOnceAnswered) {
  Open();
  // Opening sends three reads, in this order, before any answer arrives.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8450", "GetParam 8474", "GetParam 8449"}));
  EXPECT_TRUE(screen_->ManagerTable()->hidden());
  EXPECT_TRUE(screen_->spinner()->IsAnimating());
  // Add buttons do nothing before their answer.
  screen_->AddButtonTapped(kWVRCameraGroup);
  screen_->AddButtonTapped(kWVRDoorContactGroup);
  EXPECT_EQ(stack_.Depth(), 2u);
  EXPECT_EQ(screen_->AddSection(), 0);

  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  // Four coded entries in zone 3 fill the smoke group to 4/4.
  for (int e = 0; e < 4; ++e) Code(list, 3, e, 100 + e, "Smoke " + std::to_string(e));
  // Channel states 10, 9, 0, 10: only the channels with 10 show the first state image below.
  AnswerAll(Channels({0, 1, 2, 3}), list, {10, 9, 0, 10});
  EXPECT_FALSE(screen_->ManagerTable()->hidden());
  EXPECT_FALSE(screen_->spinner()->IsAnimating());
  const std::vector<std::string> titles = {"loc_VideoCamera", "loc_RemoteControl", "loc_DoorContact",
                                           "loc_MotionSensing", "loc_Smoke", "loc_GasInduction"};
  const std::vector<int> counts = {4, 0, 0, 0, 4, 0};
  // Each header shows its title and a count out of four. A full group hides its add button, and
  // every group starts closed with no rows.
  for (int s = 0; s < kWVRGroupCount; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(HeaderText(s), Localized(titles[s]) + " " + std::to_string(counts[s]) + "/4");
    EXPECT_EQ(AddButton(s).hidden(), counts[s] == 4);
    EXPECT_EQ(screen_->ManagerTable()->NumberOfRows(s), 0) << "closed";
  }
  OpenGroup(kWVRCameraGroup);
  OpenGroup(kWVRSmokeGroup);
  ASSERT_EQ(screen_->ManagerTable()->NumberOfRows(kWVRCameraGroup), 4);
  std::vector<std::string> states;
  for (int row = 0; row < 4; ++row) {
    auto* cell = dynamic_cast<QVTWVRCameraCell*>(screen_->ManagerTable()->CellForRow({0, row}));
    ASSERT_NE(cell, nullptr);
    states.push_back(cell->WVRHeaderImage->image().name());
  }
  EXPECT_EQ(states, (std::vector<std::string>{"在线", "离线", "离线", "在线"}));
  world_.driver().SavePicture(wvr_test::PictureDir() / "parts_groups.png");
  // Opening an open group again closes it.
  OpenGroup(kWVRCameraGroup);
  EXPECT_EQ(screen_->ManagerTable()->NumberOfRows(kWVRCameraGroup), 0) << "closed again";

  // The door contacts' add button notes its group; nothing opens until an
  // opener is set, which gets the group and -1 (a new entry).
  world_.driver().Tap(AddButton(kWVRDoorContactGroup));
  EXPECT_EQ(screen_->AddSection(), kWVRDoorContactGroup);
  EXPECT_EQ(stack_.Depth(), 2u);
  std::vector<std::pair<int, int>> opened;
  screen_->setCodingOpener([&opened](int section, int row) {
    opened.emplace_back(section, row);
    return std::make_shared<ui::ViewController>();
  });
  // With the opener set, an add button pushes the page the opener returns, so the depth goes from
  // 2 to 3.
  world_.driver().Tap(AddButton(kWVRGasGroup));
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 3u);
  EXPECT_EQ(screen_->AddSection(), kWVRGasGroup);
  EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{kWVRGasGroup, -1}}));
  stack_.Pop();
}

TEST_F(WVRParts, CamerasShowOfflineUntilTheStatusSaysOnline) {
  Open();
  // Only the channel list is answered. With no status, the cell shows the image that the non-10
  // states showed above.
  Answer(&QVTWVRParamDelegate::WVRCameraParam, Channels({1}));
  OpenGroup(kWVRCameraGroup);
  auto* cell = dynamic_cast<QVTWVRCameraCell*>(screen_->ManagerTable()->CellForRow({0, 0}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->WVRHeaderImage->image().name(), "离线");
  EXPECT_EQ(cell->WVRHeaderTitle->text(), "channel 1");
  EXPECT_EQ(cell->WVRSubtitle->text(), "1");
}

TEST_F(WVRParts, DeletingACameraSendsTheLastTableWithOnlyItsChannelEmptied) {
  Open();
  tagNasCameraParam channels = Channels({0, 1, 2, 3});
  AnswerAll(channels, {});
  OpenGroup(kWVRCameraGroup);
  // All four channels are bound, so the camera group's add button is hidden.
  EXPECT_TRUE(AddButton(kWVRCameraGroup).hidden());
  LongPress(kWVRCameraGroup, 2);
  ASSERT_NE(screen_->Popup(), nullptr);
  // A camera gets the two-row menu: its title, then Delete.
  EXPECT_EQ(screen_->Popup()->PopRow(), 2);
  EXPECT_EQ(screen_->Popup()->PopTitle(), "channel 2");
  // One menu at a time (the menu covers the rows: a press that still got
  // through changes nothing).
  std::shared_ptr<ui::View> menu = screen_->Popup()->view();
  screen_->LongPressRow({kWVRCameraGroup, 0});
  EXPECT_EQ(screen_->Popup()->view(), menu);
  // Row 1 is Delete: the menu closes and a confirmation opens.
  PickMenuRow(1);
  EXPECT_EQ(screen_->Popup(), nullptr);
  ASSERT_NE(world_.driver().TopDialog(), nullptr);
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().RunUntilIdle();

  const auto records = wvr_->SetRecords();
  ASSERT_EQ(Sets(), std::vector<std::string>{"SetParam 8202 816"});
  tagNasCameraParam expected = channels;
  // The write is the last answered table with only channel 2 zeroed, compared byte for byte.
  expected.cameras[2] = {};
  EXPECT_EQ(std::memcmp(records.back().data(), &expected, sizeof(expected)), 0);
  // The count drops to 3 at once, before any re-read.
  EXPECT_EQ(screen_->CountOf(kWVRCameraGroup), 3);
  // Read again a second later.
  wvr_->ClearCalls();
  // The re-read is due exactly one second after the delete, so nothing is sent at 999 ms.
  world_.driver().Advance(999ms);
  EXPECT_TRUE(wvr_->CallsOf("GetParam").empty());
  world_.driver().Advance(1ms);
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8450"});
  Answer(&QVTWVRParamDelegate::WVRCameraParam, expected);
  // With channel 2 free again, the add button shows.
  EXPECT_FALSE(AddButton(kWVRCameraGroup).hidden());
}

TEST_F(WVRParts, ARemoteGoesKeyByKeyAndAnAccessoryInOneRecord) {
  Open();
  tagSTRU_WVR_ALARM_DEVICE_LIST list{};
  // Entry 4*1+2 = 6 of zone 0 is key 2 of remote 1.
  Code(list, 0, 4 * 1 + 2, 4242, "Bell remote");  // remote 1: only its doorbell key
  Code(list, 2, 1, 31337, "Garage motion");
  AnswerAll({}, list);
  OpenGroup(kWVRRemoteGroup);
  OpenGroup(kWVRMotionGroup);
  // Each group is renamed, then deleted. The remote's record uses sit 6 and the motion sensor's
  // uses sit 1. A rename sends clear 0 and a delete sends clear 1. The 40-character name is cut to
  // its first 31 bytes.
  const struct {
    int section;
    int menu_row;
    const char* typed;
    int32_t zone, sit, value, clear;
    std::string alias;
  } cases[] = {
      {kWVRRemoteGroup, 2, "Hall & stairs remote", 0, 6, 4242, 0, "Hall & stairs remote"},
      {kWVRMotionGroup, 2, "0123456789012345678901234567890123456789", 2, 1, 31337, 0, "0123456789012345678901234567890"},
      {kWVRMotionGroup, 1, nullptr, 2, 1, 31337, 1, "Garage motion"},
      {kWVRRemoteGroup, 1, nullptr, 0, 6, 4242, 1, "Bell remote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    wvr_->ClearCalls();
    LongPress(c.section, 0);
    ASSERT_NE(screen_->Popup(), nullptr);
    // An accessory gets the three-row menu: its title, Delete and Rename.
    EXPECT_EQ(screen_->Popup()->PopRow(), 3);
    PickMenuRow(c.menu_row);
    ui::DialogView* dialog = world_.driver().TopDialog();
    ASSERT_NE(dialog, nullptr);
    auto* alert = dynamic_cast<ui::AlertView*>(dialog);
    ASSERT_NE(alert, nullptr);
    if (c.typed) {
      ui::TextField* field = alert->TextFieldAtIndex(0);
      ASSERT_NE(field, nullptr);
      // The field starts with the current alias.
      EXPECT_EQ(field->text(), c.section == kWVRRemoteGroup ? "Bell remote" : "Garage motion");
      // A remote's rename prompt shows a different message than an accessory's.
      EXPECT_EQ(alert->message(), Localized(c.section == kWVRRemoteGroup ? "loc_AliasSet" : "loc_Rename"));
      if (c.section == kWVRMotionGroup) world_.driver().SavePicture(wvr_test::PictureDir() / "parts_rename.png");
      field->SetText(c.typed);
    } else {
      EXPECT_EQ(alert->message(), Localized("loc_ConfirmDelete"));
    }
    world_.driver().PressAlertButton(Localized("loc_Determine"));
    world_.driver().RunUntilIdle();
    const auto records = wvr_->SetRecords();
    ASSERT_EQ(Sets(), std::vector<std::string>{"SetParam 8220 48"}) << "one record: one coded key";
    const auto r = RecordOf<NasAlarmValueParam>(records.back());
    EXPECT_EQ(r.zone, c.zone);
    EXPECT_EQ(r.sit, c.sit);
    EXPECT_EQ(r.modulevalue, c.value);
    EXPECT_EQ(r.clear, c.clear);
    EXPECT_EQ(FieldText(r.modulealias), c.alias);
    // One second after the write, the accessory list is read again.
    world_.driver().Advance(1s);
    EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8474"});
    // After a delete, the count is 0 at once. After a rename it stays 1, since the new name shows
    // only after the re-read.
    EXPECT_EQ(screen_->CountOf(c.section), c.clear ? 0 : 1) << "a delete shows at once, a name after the re-read";
    // Only a delete's re-read is answered, with the deleted entry cleared. Each later case still
    // finds the other group's accessory, and a rename's re-read is left unanswered.
    if (c.clear) Answer(&QVTWVRParamDelegate::WVRSmartAlarm, [&] {
        if (c.section == kWVRMotionGroup) list.list[2][1] = {};
        else list.list[0][6] = {};
        return list;
      }());
  }
}

TEST_F(WVRParts, ReReadsClaimTheSlotAndWaitForTheScreenToShow) {
  Open();
  AnswerAll(Channels({0, 3}), {});
  OpenGroup(kWVRCameraGroup);
  // A delete, then the found cameras pushed before the re-read falls due.
  LongPress(kWVRCameraGroup, 0);
  PickMenuRow(1);
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().RunUntilIdle();
  world_.driver().Tap(AddButton(kWVRCameraGroup));
  world_.driver().FinishAnimations();
  auto* search = dynamic_cast<QVTWVRSearchCameraController*>(stack_.Top());
  ASSERT_NE(search, nullptr);
  wvr_->ClearCalls();
  // The delete's re-read fell due at one second. Even after two, no read is sent while the search
  // screen is on top.
  world_.driver().Advance(2s);
  EXPECT_TRUE(wvr_->CallsOf("GetParam").empty()) << "the search screen keeps the slot";
  tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST found{};
  found.CameraCount = 1;
  StoreText("found0", found.cameras[0].alias);
  StoreText("f0", found.cameras[0].mac);
  Answer(&QVTWVRParamDelegate::WVRCameraListParam, found);
  EXPECT_EQ(search->FoundCount(), 1);
  // Back: the re-read goes now, and its answer reaches this screen.
  stack_.Pop();
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8450"});
  Answer(&QVTWVRParamDelegate::WVRCameraParam, Channels({3}));
  EXPECT_EQ(screen_->CountOf(kWVRCameraGroup), 1);

  // A learning screen's report: 1.5 s later, the accessory list again.
  wvr_->ClearCalls();
  // Called as the learning screen would. It schedules an accessory read 1500 ms later and shows
  // the spinner until that read is answered.
  screen_->UpdateCodeStatus();
  world_.driver().Advance(1499ms);
  EXPECT_TRUE(wvr_->CallsOf("GetParam").empty());
  world_.driver().Advance(1ms);
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8474"});
  EXPECT_TRUE(screen_->spinner()->IsAnimating());
  Answer(&QVTWVRParamDelegate::WVRSmartAlarm, tagSTRU_WVR_ALARM_DEVICE_LIST{});
  EXPECT_FALSE(screen_->spinner()->IsAnimating());
}

// ---------------------------------------------------------------- found cameras

TEST_F(WVRParts, FoundCamerasTickAtMostFourAndDoneBindsThem) {
  Open();
  AnswerAll(Channels({0, 3}), {});
  world_.driver().Tap(AddButton(kWVRCameraGroup));
  world_.driver().FinishAnimations();
  auto* search = dynamic_cast<QVTWVRSearchCameraController*>(stack_.Top());
  ASSERT_NE(search, nullptr);
  // The search screen's own read is the last one sent.
  EXPECT_EQ(wvr_->CallsOf("GetParam").back(), "GetParam 8467");
  EXPECT_TRUE(search->spinner()->IsAnimating());
  EXPECT_EQ(search->SelectedArray().size(), 2u) << "the bound cameras start ticked";

  tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST found{};
  found.CameraCount = 4;
  for (int i = 0; i < 4; ++i) {
    StoreText("found" + std::to_string(i), found.cameras[i].alias);
    StoreText("f" + std::to_string(i), found.cameras[i].mac);
    StoreText("127.0.2." + std::to_string(i + 1), found.cameras[i].ipaddr);
    found.cameras[i].port = 81;
  }
  // Found camera 3 shares MAC "0" with the channel-0 camera, so its row starts ticked.
  StoreText("0", found.cameras[3].mac);  // the camera on channel 0
  Answer(&QVTWVRParamDelegate::WVRCameraListParam, found);
  ui::TableView& table = *search->WVRSearchCamTable();
  ASSERT_EQ(table.NumberOfRows(0), 4);
  EXPECT_EQ(table.CellForRow({0, 3})->accessory_type(), ui::TableViewCellAccessory::kCheckmark);
  EXPECT_EQ(table.CellForRow({0, 0})->detail_text_label().text(), "127.0.2.1");
  world_.driver().SelectRow(table, 0, 0);
  world_.driver().SelectRow(table, 0, 1);
  // Two bound cameras plus rows 0 and 1 make four ticks. A fifth tick is refused with a toast.
  ASSERT_EQ(search->SelectedArray().size(), 4u);
  world_.driver().SelectRow(table, 0, 2);  // a fifth
  EXPECT_EQ(search->SelectedArray().size(), 4u);
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()), std::vector<std::string>{Localized("loc_DevicesHaveBeenAdded")});
  world_.driver().SavePicture(wvr_test::PictureDir() / "found_cameras.png");
  // Unticking channel 0's camera frees one tick, so row 2 can now take it.
  world_.driver().SelectRow(table, 0, 3);  // untick channel 0's camera
  world_.driver().SelectRow(table, 0, 2);
  EXPECT_EQ(table.CellForRow({0, 3})->accessory_type(), ui::TableViewCellAccessory::kNone);

  wvr_->ClearCalls();
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  ASSERT_EQ(Sets(), std::vector<std::string>{"SetParam 8202 816"});
  const auto record = RecordOf<tagNasCameraParam>(wvr_->SetRecords().back());
  // The untick freed channel 0, so f0, f1 and f2 take channels 0, 1 and 2 in ticked order. The
  // kept camera, MAC "3", stays on channel 3.
  EXPECT_EQ(Macs(record), (std::vector<std::string>{"f0", "f1", "f2", "3"}));
  EXPECT_EQ(stack_.Top(), screen_.get());
  // The screen shows the new binding at once, and reads it again.
  EXPECT_EQ(screen_->CountOf(kWVRCameraGroup), 4);
  // The camera list is read again at once, and one more read follows within five seconds.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8450"});
  world_.driver().Advance(5s);
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8450", "GetParam 8449"}));
}

TEST_F(WVRParts, FoundCamerasDoneWorksBeforeTheSearchAnswersAndCountsAreBounded) {
  // The same bound list is handed to every search screen made here.
  auto bound = std::make_shared<WVRCameraList>(BoundCameras(Channels({1})));
  const struct {
    int32_t count;
    int rows;
  } counts[] = {{40, 32}, {-1, 0}, {2, 2}};
  for (const auto& c : counts) {
    auto search = std::make_shared<QVTWVRSearchCameraController>(world_.services(), 0, bound, this);
    stack_.Push(search);
    tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST found{};
    found.CameraCount = c.count;
    Answer(&QVTWVRParamDelegate::WVRCameraListParam, found);
    EXPECT_EQ(search->WVRSearchCamTable()->NumberOfRows(0), c.rows) << c.count;
    // Each screen is left by back before anything is ticked.
    stack_.Pop();
  }
  EXPECT_EQ(updates_, 0) << "back sends nothing";
  EXPECT_TRUE(Sets().empty());
  // No answer yet: Done writes the bound camera as it is.
  auto search = std::make_shared<QVTWVRSearchCameraController>(world_.services(), 0, bound, this);
  stack_.Push(search);
  EXPECT_TRUE(search->spinner()->IsAnimating());
  // Done with no search answer writes the one bound camera on channel 1, tells the delegate once
  // and pops back to the root.
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  ASSERT_EQ(Sets(), std::vector<std::string>{"SetParam 8202 816"});
  EXPECT_EQ(Macs(RecordOf<tagNasCameraParam>(wvr_->SetRecords().back())), (std::vector<std::string>{"", "1", "", ""}));
  EXPECT_EQ(updates_, 1);
  EXPECT_EQ(stack_.Depth(), 1u);
}

}  // namespace
