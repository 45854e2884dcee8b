// The WVR channel screen and its found list with a fake recorder on a manual
// clock: one open row, its fields half a second later, picks added or
// refused, delete, the save on the way back (and none when the table was
// never read), the shake view and the help overlay. The pictures go to
// build/pictures/app/wvr/.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/settings/form_text.h"
#include "app/wvr/wvr_channel_manage_controller.h"
#include "app/wvr/wvr_search_camera_controller.h"
#include "app/wvr/wvr_search_device_controller.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using ui::Localized;

tagNasCameraParam FourCameras() {
  tagNasCameraParam p{};
  for (int c = 0; c < 4; ++c) {
    __NasCamera& cam = p.cameras[c];
    StoreText("cam" + std::to_string(c), cam.alias);
    StoreText("CAMSIM-00000" + std::to_string(c) + "-QVTQA", cam.deviceid);
    StoreText("02:00:00:00:01:0" + std::to_string(c), cam.MacAddr);
    StoreText("admin", cam.username);
    StoreText("pw" + std::to_string(c), cam.password);
    StoreText("127.0.1." + std::to_string(c + 1), cam.host);
    cam.port = 81 + c;
    cam.streamid = 1;
  }
  return p;
}

// A found camera with a fixed id, MAC, port 88, DHCP on and stream 2. The add test checks that all
// of these are copied into the entry. Only the alias and the address vary.
tag_STRU_NAS_SEARCH_CAMERA_ITEM Found(const std::string& alias, const std::string& address) {
  tag_STRU_NAS_SEARCH_CAMERA_ITEM i{};
  StoreText(alias, i.alias);
  StoreText("CAMSIM-000777-QVTQA", i.deviceid);
  StoreText("02:00:00:00:02:77", i.mac);
  StoreText(address, i.ipaddr);
  StoreText("admin", i.username);
  i.port = 88;
  i.dhcp_enable = 1;
  i.streamid = 2;
  return i;
}

// Every test starts with a channel screen for WVR index 0 pushed on the fake pages' stack. The
// table is not answered yet, so each test decides whether it gets one.
class WVRChannels : public wvr_test::FakeWVRPages {
 protected:
  void SetUp() override {
    FakeWVRPages::SetUp();
    // If the base SetUp failed fatally, no screen is pushed.
    if (HasFatalFailure()) return;
    screen_ = std::make_shared<QVTWVRChannelManageController>(world_.services(), 0);
    stack_.Push(screen_);
  }
  // Plays the camera table as the recorder's answer.
  void AnswerTable(const tagNasCameraParam& table) { Answer(&QVTWVRParamDelegate::WVRCameraParam, table); }
  // A tap on the channel's name (an open row's middle holds its details).
  void Open(int channel) { wvr_test::TapChannel(world_.driver(), *screen_->ChannelManageTable(), channel); }
  // Throws instead of returning null, so a test with no open row fails at this call and never
  // dereferences null.
  QVTChannelManageCell& Cell() {
    QVTChannelManageCell* cell = screen_->OpenCell();
    if (!cell) throw std::runtime_error("no open row");
    return *cell;
  }
  // Taps the centre of the segment, then finishes animations, because a segment may push the found
  // list or swap the row's views.
  void Segment(int index) {
    ui::SegmentedControl& seg = *Cell().QVTSegmented();
    world_.driver().TapAt(seg, seg.SegmentFrame(index).Center());
    world_.driver().FinishAnimations();
  }
  // The add and delete buttons sit in the open section's button row.
  void Press(int button) {  // 0 add, 1 delete
    QVTChannelBtnCell& row = wvr_test::ChannelButtons(*screen_->ChannelManageTable(), screen_->Section());
    world_.driver().Tap(button == 0 ? *row.QVTChannelAddBtn : *row.QVTChannelDelBtn);
  }
  std::string DialogMessage() { return wvr_test::DialogMessage(world_.driver()); }
  // Reads the last SetParam record back as a camera table. It copies only a record of exactly the
  // table's size, and otherwise returns a zeroed table; an empty record list also fails.
  tagNasCameraParam Written() {
    tagNasCameraParam p{};
    const auto records = wvr_->SetRecords();
    EXPECT_FALSE(records.empty());
    if (!records.empty() && records.back().size() == sizeof(p)) std::memcpy(&p, records.back().data(), sizeof(p));
    return p;
  }

  std::shared_ptr<QVTWVRChannelManageController> screen_;
};

TEST_F(WVRChannels, OneRowOpensAtATimeAndShowsItsCameraHalfASecondLater) {
  // Opening the screen asks for the table exactly once.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8450"}));
  EXPECT_EQ(world_.driver().Text("NavigationBar/Button[loc_SaveBack]"), Localized("loc_SaveBack"));
  AnswerTable(FourCameras());
  ui::TableView& table = *screen_->ChannelManageTable();
  // Opening channel 0 closes channel 2, so at most one row is open.
  Open(2);
  Open(0);
  EXPECT_FALSE(screen_->IsOpen(2));
  EXPECT_EQ(screen_->Section(), 0);
  // The open row is 540 high and every other row 60.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(table.RectForRow({c, 0}).height(), c == 0 ? 540 : 60) << c;
  EXPECT_FALSE(Cell().QVTSegmented()->hidden());
  EXPECT_EQ(Cell().QVTSegmented()->selected_segment_index(), 0);
  EXPECT_EQ(Cell().Fields()[0], "") << "filled half a second later";
  world_.driver().Advance(500ms);
  // The fields are, in order: name, address, MAC, port, user and password.
  EXPECT_EQ(Cell().Fields(), (ChannelFields{"cam0", "127.0.1.1", "02:00:00:00:01:00", "81", "admin", "pw0"}));
  // Add stays disabled until a field is edited or a camera is picked.
  EXPECT_FALSE(Cell().AddEnabled());
  world_.driver().SavePicture(wvr_test::PictureDir() / "channel_open.png");

  // The same row again closes it.
  Open(0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(table.RectForRow({c, 0}).height(), 60) << c;
  world_.driver().SavePicture(wvr_test::PictureDir() / "channel_rows.png");
}

// No table is ever answered. None of a delete, a null pick, a pick or an add shows a dialog, and
// the way back writes nothing.
TEST_F(WVRChannels, ATableNeverReadIsNeverWritten) {
  Open(1);
  world_.driver().Advance(500ms);
  EXPECT_EQ(Cell().Fields()[0], "");
  Press(1);  // delete
  // A null pick with a null selection must be taken without effect.
  screen_->GetSearchDevice(nullptr, nullptr);
  const auto pick = Found("late", "127.0.2.9");
  const std::string selected = "Selected";
  screen_->GetSearchDevice(&pick, &selected);
  Press(0);  // add
  EXPECT_EQ(world_.driver().TopDialog(), nullptr);
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(wvr_->CountOf("SetParam"), 0u);
  // A table that comes after the screen went changes nothing either.
  AnswerTable(FourCameras());
  EXPECT_EQ(wvr_->CountOf("SetParam"), 0u);
}

TEST_F(WVRChannels, DeleteThenSaveWritesThatEntryEmptyAndReadsBack) {
  const tagNasCameraParam before = FourCameras();
  AnswerTable(before);
  Open(1);
  world_.driver().Advance(500ms);
  // Delete empties the row's fields but sends nothing until the way back.
  Press(1);
  EXPECT_EQ(Cell().Fields()[0], "");
  EXPECT_EQ(wvr_->CountOf("SetParam"), 0u) << "nothing before the way back";
  world_.driver().PressBack();
  // Exactly one SetParam is sent, however many times back is pressed.
  world_.driver().PressBack();  // a second press sends nothing more
  ASSERT_EQ(wvr_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8202 816"}));
  const tagNasCameraParam written = Written();
  const __NasCamera empty{};
  // The deleted entry is written as all zero bytes, and the other three unchanged byte for byte.
  EXPECT_EQ(std::memcmp(&written.cameras[1], &empty, sizeof(empty)), 0);
  for (int c : {0, 2, 3}) EXPECT_EQ(std::memcmp(&written.cameras[c], &before.cameras[c], sizeof(empty)), 0) << c;
  // After the save the screen stays on top. It reads the table again 500 ms later: at 400 ms only
  // the first GetParam has been sent, and at 500 ms the second. Only then does the screen leave,
  // back to depth 1.
  EXPECT_EQ(stack_.Top(), screen_.get());
  world_.driver().Advance(400ms);
  EXPECT_EQ(wvr_->CountOf("GetParam"), 1u);
  world_.driver().Advance(100ms);
  world_.driver().FinishAnimations();
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8450", "GetParam 8450"}));
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(WVRChannels, APickIsAddedUnlessAnotherChannelHoldsItsAddress) {
  tagNasCameraParam table = FourCameras();
  // Entries 1 and 2 are empty, so both hold an empty address.
  table.cameras[1] = {};
  table.cameras[2] = {};
  struct Case {
    int channel;
    const char* address;  // nullptr: nothing picked
    bool added;
  };
  // The address check skips the channel's own entry, so channel 3 may keep 127.0.1.4. Channel 1
  // with nothing picked collides with channel 2's empty address.
  const Case cases[] = {
      {1, "127.0.1.4", false},  // channel 3's
      {3, "127.0.1.4", true},   // channel 3 itself
      {1, nullptr, false},      // nothing picked: channel 2's empty address
      {1, "127.0.2.5", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.channel) + " " + (k.address ? k.address : "-"));
    // A fresh screen for each case.
    stack_.nav->PopToRootViewController(false);
    world_.driver().FinishAnimations();
    screen_ = std::make_shared<QVTWVRChannelManageController>(world_.services(), 0);
    stack_.Push(screen_);
    AnswerTable(table);
    Open(k.channel);
    world_.driver().Advance(500ms);
    if (k.address) {
      const auto pick = Found("hall", k.address);
      const std::string selected = "Selected";
      screen_->GetSearchDevice(&pick, &selected);
      EXPECT_EQ(Cell().Fields()[1], k.address);
    } else {
      // Forces add to be enabled without any pick.
      Cell().SetAddEnabled(true);
    }
    EXPECT_TRUE(Cell().AddEnabled());
    Press(0);
    // Add disables itself after a press, whether the camera was added or refused.
    EXPECT_FALSE(Cell().AddEnabled());
    EXPECT_EQ(DialogMessage(), Localized(k.added ? "loc_AddSuccess" : "loc_DeviceAlreadyExists"));
    world_.driver().PressAlertButton("loc_Determine");
    // The entry is read after the dialog is dismissed. An added pick's fields are all copied; a
    // refused pick leaves the entry byte-equal and clears the screen's held pick.
    const __NasCamera& entry = screen_->ChannelParam().cameras[k.channel];
    if (k.added) {
      EXPECT_EQ(FieldText(entry.host), k.address);
      EXPECT_EQ(FieldText(entry.alias), "hall");
      EXPECT_EQ(FieldText(entry.MacAddr), "02:00:00:00:02:77");
      EXPECT_EQ(FieldText(entry.deviceid), "CAMSIM-000777-QVTQA");
      EXPECT_EQ(std::vector<int32_t>({entry.port, entry.dhcp_enable, entry.streamid}),
                std::vector<int32_t>({88, 1, 2}));
    } else {
      EXPECT_EQ(std::memcmp(&entry, &table.cameras[k.channel], sizeof(entry)), 0);
      EXPECT_EQ(FieldText(screen_->SearchParam().ipaddr), "") << "the pick is dropped";
    }
  }
}

TEST_F(WVRChannels, TheFoundListHandsItsPickBackAndANameIsCutOnACharacter) {
  tagNasCameraParam table = FourCameras();
  table.cameras[2] = {};
  AnswerTable(table);
  Open(2);
  world_.driver().Advance(500ms);
  // Segment 2 pushes the found list, which asks the recorder and turns its spinner until the
  // answer comes.
  Segment(2);
  auto* list = dynamic_cast<QVTWVRSearchDeviceController*>(stack_.Top());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(wvr_->CallsOf("GetParam").back(), "GetParam 8467");
  EXPECT_TRUE(list->SearchAct()->IsAnimating());
  // A count past 32 lists 32; an alias filling all 32 bytes with a
  // two-byte character at its end.
  tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST found{};
  // The count says 40, but only the 32 held entries are listed.
  found.CameraCount = 40;
  for (int i = 0; i < kNasMaxFoundCameras; ++i) {
    found.cameras[i] = Found("found" + std::to_string(i), "127.0.2." + std::to_string(i + 1));
  }
  // 30 bytes of 'a' plus the two-byte 'é' fill the 32-byte alias with no zero byte. The channel
  // entry holds only 31 bytes plus its zero, so the 'é' does not fit and is dropped whole, leaving
  // the 30 'a'.
  const std::string long_name = std::string(30, 'a') + "\xC3\xA9";  // 32 bytes
  std::memcpy(found.cameras[1].alias, long_name.data(), sizeof(found.cameras[1].alias));
  fakes::OnWorkerThread([&] { wvr_->PlayAnswer(&QVTWVRParamDelegate::WVRCameraListParam, found); });
  world_.driver().RunUntilIdle();
  EXPECT_FALSE(list->SearchAct()->IsAnimating());
  EXPECT_EQ(list->WVRSearchTable()->NumberOfRows(0), 32);
  // A found row's detail text is its address.
  EXPECT_EQ(list->WVRSearchTable()->CellForRow({0, 0})->detail_text_label().text(), "127.0.2.1");
  world_.driver().SavePicture(wvr_test::PictureDir() / "channel_found_list.png");
  // Row 1 holds "found1", renamed to the long name, at 127.0.2.2. Selecting it pops back to the
  // channel screen on segment 0 with the inner table shown.
  world_.driver().SelectRow(*list->WVRSearchTable(), 0, 1);
  world_.driver().FinishAnimations();
  ASSERT_EQ(stack_.Top(), screen_.get());
  EXPECT_EQ(Cell().QVTSegmented()->selected_segment_index(), 0);
  EXPECT_FALSE(Cell().QVTChannelTable()->hidden());
  // The row shows all 32 bytes of the alias; only the saved entry is cut.
  EXPECT_EQ(Cell().Fields()[0], long_name);
  EXPECT_EQ(Cell().Fields()[1], "127.0.2.2");
  EXPECT_TRUE(Cell().AddEnabled());
  world_.driver().SavePicture(wvr_test::PictureDir() / "channel_picked.png");
  Press(0);
  world_.driver().PressAlertButton("loc_Determine");
  world_.driver().PressBack();
  world_.driver().Advance(500ms);
  const tagNasCameraParam written = Written();
  EXPECT_EQ(FieldText(written.cameras[2].alias), std::string(30, 'a'));
  EXPECT_EQ(FieldText(written.cameras[2].host), "127.0.2.2");

  // Back from the list hands nothing: the row keeps what it showed.
  auto again = std::make_shared<QVTWVRChannelManageController>(world_.services(), 0);
  stack_.Push(again);
  screen_ = again;
  AnswerTable(table);
  Open(3);
  world_.driver().Advance(500ms);
  Segment(2);
  ASSERT_NE(dynamic_cast<QVTWVRSearchDeviceController*>(stack_.Top()), nullptr);
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), again.get());
  // Going back without a pick leaves channel 3's fields as read, and add stays disabled.
  EXPECT_EQ(Cell().Fields()[0], "cam3");
  EXPECT_FALSE(Cell().AddEnabled());
}

// A picked camera's user name or password that does not fit its channel
// entry (the found list's fields hold 32 bytes, the entry 31 and its zero)
// is refused with its message, never cut: the camera would refuse a cut
// login without a word. One that fits is added whole. The found-camera
// list of the accessories screen refuses it at Done the same way.
TEST_F(WVRChannels, AnOverLongLoginIsRefusedNotCut) {
  AnswerTable(FourCameras());
  // The field is completely full, with no zero byte.
  const std::string full(32, 'u');  // the whole field, no zero byte
  const struct {
    const char* field;
    std::string text;
    const char* message;  // nullptr: added
  } cases[] = {
      {"user", full, "loc_UserNameTooLong"},
      {"password", full, "loc_PasswordTooLong"},
      {"user", std::string(31, 'u'), nullptr},
      {"password", std::string(31, 'p'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " of " + std::to_string(c.text.size()));
    // Opening toggles the row, so it is opened only if an earlier case left it closed.
    if (!screen_->IsOpen(2)) Open(2);
    world_.driver().Advance(500ms);
    auto pick = Found("hall", "127.0.2.5");
    // The login is copied over the pick's 32-byte field. The other field keeps Found's values.
    char* field = std::string(c.field) == "user" ? pick.username : pick.password;
    std::memcpy(field, c.text.data(), c.text.size());
    const std::string selected = "Selected";
    screen_->GetSearchDevice(&pick, &selected);
    // The entry is snapshotted before add, so a refused case can be compared byte for byte.
    const __NasCamera before = screen_->ChannelParam().cameras[2];
    Press(0);
    EXPECT_EQ(DialogMessage(), Localized(c.message ? c.message : "loc_AddSuccess"));
    if (c.message) world_.driver().SavePicture(wvr_test::PictureDir() / "channel_login_too_long.png");
    world_.driver().PressAlertButton("loc_Determine");
    const __NasCamera& entry = screen_->ChannelParam().cameras[2];
    if (c.message) {
      EXPECT_EQ(std::memcmp(&entry, &before, sizeof(entry)), 0) << "the channel keeps what it had";
    } else {
      EXPECT_EQ(FieldText(std::string(c.field) == "user" ? entry.username : entry.password), c.text);
      EXPECT_EQ(FieldText(entry.host), "127.0.2.5");
    }
  }
  // The last added case, the 31-byte password, is the one saved.
  world_.driver().PressBack();
  world_.driver().Advance(500ms);
  const tagNasCameraParam written = Written();
  EXPECT_EQ(FieldText(written.cameras[2].password), std::string(31, 'p'));

  // The found cameras of the accessories screen: Done with such a camera
  // ticked sends nothing and stays.
  auto bound = std::make_shared<WVRCameraList>();
  auto search = std::make_shared<QVTWVRSearchCameraController>(world_.services(), 0, bound, nullptr);
  stack_.Push(search);
  // One found camera whose password fills all 32 bytes.
  tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST found{};
  found.CameraCount = 1;
  found.cameras[0] = Found("hall", "127.0.2.5");
  std::memcpy(found.cameras[0].password, full.data(), full.size());
  fakes::OnWorkerThread([&] { wvr_->PlayAnswer(&QVTWVRParamDelegate::WVRCameraListParam, found); });
  world_.driver().RunUntilIdle();
  world_.driver().SelectRow(*search->WVRSearchCamTable(), 0, 0);
  // Calls made while listing are cleared, so the check covers only Done.
  wvr_->ClearCalls();
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());
  EXPECT_EQ(stack_.Top(), search.get());
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()).back(), Localized("loc_PasswordTooLong"));
  EXPECT_TRUE(bound->empty());
}

TEST_F(WVRChannels, TheShakeViewSitsInTheOpenRowAndAShakeOpensTheList) {
  AnswerTable(FourCameras());
  Open(1);
  // Segment 1 puts the shake view inside the open cell at y 120, in place of the inner table.
  Segment(1);
  ASSERT_NE(screen_->ShakeScreen(), nullptr);
  EXPECT_TRUE(Cell().QVTChannelTable()->hidden());
  EXPECT_TRUE(screen_->ShakeScreen()->view()->IsDescendantOf(&Cell()));
  EXPECT_EQ(screen_->ShakeScreen()->view()->frame().MinY(), 120);
  world_.driver().SavePicture(wvr_test::PictureDir() / "channel_shake.png");
  // Segment 0 removes the shake view and shows the table again.
  Segment(0);
  EXPECT_EQ(screen_->ShakeScreen(), nullptr);
  EXPECT_FALSE(Cell().QVTChannelTable()->hidden());
  Segment(1);
  // A shake pushes the found list. The shake view stays until the list answers.
  world_.driver().Shake();
  world_.driver().FinishAnimations();
  EXPECT_NE(dynamic_cast<QVTWVRSearchDeviceController*>(stack_.Top()), nullptr);
  EXPECT_NE(screen_->ShakeScreen(), nullptr);
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  // Going back returns the row to segment 0 with its table shown.
  EXPECT_EQ(screen_->ShakeScreen(), nullptr) << "the list's answer removes it";
  EXPECT_EQ(Cell().QVTSegmented()->selected_segment_index(), 0);
  EXPECT_FALSE(Cell().QVTChannelTable()->hidden());
}

TEST_F(WVRChannels, HelpOverlayAndTheBackground) {
  AnswerTable(FourCameras());
  Open(0);
  ui::TableView& inner = *Cell().QVTChannelTable();
  // Inner row 4 is the user and row 0 the name. Only the user row shows a help button here.
  auto* user = dynamic_cast<QVTInputDeviceInfoCell*>(inner.CellForRow({0, 4}));
  auto* name = dynamic_cast<QVTInputDeviceInfoCell*>(inner.CellForRow({0, 0}));
  ASSERT_NE(user, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->AccessoryBtn->hidden());
  world_.driver().Tap(*user->AccessoryBtn);
  ASSERT_NE(Cell().notes(), nullptr);
  // The help overlay covers the screen's whole bounds. Tapping the overlay removes it.
  EXPECT_EQ(Cell().notes()->frame().size, screen_->view()->bounds().size);
  world_.driver().SavePicture(wvr_test::PictureDir() / "channel_help.png");
  world_.driver().Tap(*Cell().notes());
  EXPECT_EQ(Cell().notes(), nullptr);

  // Editing a field enables add and keeps the field above the keyboard.
  auto* password = dynamic_cast<QVTInputDeviceInfoCell*>(inner.CellForRow({0, 5}));
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->DeviceTextField->secure_text_entry());
  world_.driver().Tap(*password->DeviceTextField);
  world_.driver().FinishAnimations();
  EXPECT_TRUE(Cell().AddEnabled());
  EXPECT_GT(screen_->ChannelManageTable()->content_offset().y, 0);
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  EXPECT_EQ(screen_->ChannelManageTable()->content_offset().y, 0);

  // Going to the background neither pops the screen nor saves anything.
  NotificationCenter::Default().Post(ui::SystemNotification::kDidEnterBackground);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(wvr_->CountOf("SetParam"), 0u) << "the background saves nothing";
}

}  // namespace
