// A WVR channel's scenes over fake recorders: the models (slots, accessory
// names, the save and delete records, the picker's two groups), the scene
// list (tiles, the add tile's slot, the menu, delete and re-read, back),
// the editor (its channel's pictures only, one pan step a tap, the name
// rule, the picture choice, the saved record) and the picker (groups,
// the prompt before a bound accessory).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/form_text.h"
#include "app/wvr/wvr_parts_models.h"
#include "app/wvr/wvr_scene_controller.h"
#include "app/wvr/wvr_scene_edit_controller.h"
#include "app/wvr/wvr_scene_models.h"
#include "app/wvr/wvr_select_device_controller.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/fake_devices.h"
#include "tests/app/liveview/test_pictures.h"
#include "tests/app/wvr/wvr_test_util.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using ui::Localized;

// A scene picture of the editor, scrolled into sight and tapped.
void TapScenePicture(qvt::ui::Driver& driver, qvt::QVTSceneEditController& editor, int i) {
  // The picture's bounds are converted into the scroll view's own coordinates before
  // ScrollRectToVisible, so a picture below the visible part of the editor is brought into view
  // before the driver taps it.
  qvt::ui::ImageView& picture = *editor.ScenePictureAt(i);
  qvt::ui::ScrollView& scroll = *editor.EditScroll();
  scroll.ScrollRectToVisible(picture.ConvertRectTo(picture.bounds(), &scroll), false);
  driver.Tap(picture);
}

// Builds a scene list in which only the given slots are in use, from a zero-initialised list, so
// every other slot stays unused. Each listed slot gets used = 1, scene_type = slot mod 8 (slot 10
// gives 2) and the name "Scene <slot>". Slots index items directly with no range check, and a
// repeated slot just rewrites the same entry.
tagSTRU_WVR_CHANNEL_SCENE_LIST Scenes(const std::vector<int>& slots) {
  tagSTRU_WVR_CHANNEL_SCENE_LIST list{};
  for (int s : slots) {
    auto& item = list.items[s];
    item.used = 1;
    item.scene_type = s % 8;
    StoreText("Scene " + std::to_string(s), item.name);
  }
  return list;
}

// Marks one entry of a zone as learned (alarmCam = kAlarmEntryCoded) with key 100 + entry, the
// given bound flag (unbound by default) and alias. Zone and entry index the list directly, so they
// must be in range.
void Learn(tagSTRU_WVR_ALARM_DEVICE_LIST& codes, int zone, int entry, const std::string& alias, int bound = 0) {
  auto& e = codes.list[zone][entry];
  e.alarmCam = kAlarmEntryCoded;
  e.alarmKey = 100 + entry;
  e.alarm_bound = bound;
  StoreText(alias, e.alias);
}

// Decodes the bytes of a sent record. A size mismatch fails the test, but only the shorter length
// is copied, so a short buffer leaves the rest of the record zero instead of reading past it.
NasChannelSceneParam RecordOf(const std::vector<uint8_t>& bytes) {
  NasChannelSceneParam p{};
  EXPECT_EQ(bytes.size(), sizeof(p));
  std::memcpy(&p, bytes.data(), std::min(bytes.size(), sizeof(p)));
  return p;
}

// ---------------------------------------------------------------- models

TEST(WVRSceneModels, SlotsNamesAndRecords) {
  // Each case is the used slots and the lowest free slot expected. None used gives 0, {0, 1, 3}
  // gives 2, and {1, 2} gives 0 because slot 0 is still free.
  const struct {
    std::vector<int> used;
    int32_t free;
  } slots[] = {{{}, 0}, {{0, 1, 3}, 2}, {{1, 2}, 0}};
  for (const auto& c : slots) EXPECT_EQ(LowestFreeScene(ScenesOf(Scenes(c.used))), c.free);
  std::vector<int> all;
  for (int i = 0; i < kNasMaxScenes; ++i) all.push_back(i);
  // With all kNasMaxScenes slots in use there is no free slot, and the model reports -1.
  EXPECT_EQ(LowestFreeScene(ScenesOf(Scenes(all))), -1);

  tagSTRU_WVR_CHANNEL_SCENE_LIST list = Scenes({4});
  list.items[4].bound = 1;
  list.items[4].alertor_type = 0;
  list.items[4].alertor_sit = 2;
  list.items[6].used = 2;  // not a scene
  // ScenesOf keeps only entries with used == 1, so slot 6 (used 2) is dropped and slot 4 is the
  // only scene, with its alertor_sit carried into AlertorSit.
  const WVRSceneList scenes = ScenesOf(list);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].Index, 4);
  EXPECT_EQ(scenes[0].Name, "Scene 4");
  EXPECT_EQ(scenes[0].AlertorSit, 2);

  // Remote 2 is named by its first key's entry, 8; a door contact by its own.
  tagSTRU_WVR_ALARM_DEVICE_LIST codes{};
  // Entry 2 carries a wrong alias on purpose: zone 0 is looked up by remote, and remote 2's first
  // key is entry 8 (four entries a remote), so entry 2's alias must never be returned.
  Learn(codes, 0, 2, "wrong entry", 1);
  Learn(codes, 0, 8, "Gate remote", 1);
  Learn(codes, 1, 5, "Back door", 1);
  EXPECT_EQ(BoundAccessoryName(codes, 0, 2), "Gate remote");
  EXPECT_EQ(BoundAccessoryName(codes, 1, 5), "Back door");
  // Remote 4 of zone 0 maps to entry 16, which is not learned, so the name is empty.
  EXPECT_EQ(BoundAccessoryName(codes, 0, 4), "");
  // Zone 8 and a negative place are both out of range and give an empty name rather than an index
  // into the list.
  EXPECT_EQ(BoundAccessoryName(codes, 8, 0), "");
  EXPECT_EQ(BoundAccessoryName(codes, 1, -1), "");

  // Deleting a remote's scene reads the remote's first key too.
  const NasChannelSceneParam del = SceneDeleteRecord(codes, 4, 1, 0, 2, 3);
  EXPECT_EQ(del.clear, 1);
  EXPECT_EQ(del.number, 4);
  EXPECT_EQ(del.channel, 1);
  // bound is not an argument of SceneDeleteRecord: it is taken from the codes, here entry 8's
  // alarm_bound of 1, and the name comes from the same entry.
  EXPECT_EQ(del.bound, 1);
  EXPECT_EQ(del.type, 0);
  EXPECT_EQ(del.sit, 2);
  EXPECT_EQ(FieldText(del.name), "Gate remote");
  EXPECT_EQ(del.scenetype, 3);

  // Saving: unbound scenes carry no place; names cut at 31 bytes on a
  // character boundary.
  const NasChannelSceneParam unbound = SceneSaveRecord(3, 2, false, 1, 5, "Hall", 0);
  // The call passes type 1 and place 5, but an unbound save writes bound, type and sit as 0.
  EXPECT_EQ(unbound.bound, 0);
  EXPECT_EQ(unbound.type, 0);
  EXPECT_EQ(unbound.sit, 0);
  // The 40-byte name is cut to 31 bytes, and byte 31 holds the terminator.
  const NasChannelSceneParam remote = SceneSaveRecord(0, 0, true, 0, 1, std::string(40, 'a'), 7);
  EXPECT_EQ(remote.bound, 1);
  EXPECT_EQ(remote.type, 0);
  EXPECT_EQ(remote.sit, 1);
  EXPECT_EQ(FieldText(remote.name), std::string(31, 'a'));
  EXPECT_EQ(remote.name[31], '\0');
  // 30 'b's plus the two-byte é make 32 bytes. A cut at 31 would split the é, so the whole
  // character goes and 30 bytes remain.
  const NasChannelSceneParam wide = SceneSaveRecord(0, 0, false, 0, 0, std::string(30, 'b') + "\xC3\xA9", 0);
  EXPECT_EQ(FieldText(wide.name), std::string(30, 'b'));
}

TEST(WVRSceneModels, PickerGroupsFollowTheBoundFlags) {
  tagSTRU_WVR_ALARM_DEVICE_LIST codes{};
  // Remote 0: key 0 not learned, key 2 is (and bound).
  StoreText("unlearned key", codes.list[0][0].alias);
  Learn(codes, 0, 2, "Hall remote", 1);
  Learn(codes, 0, 3, "Hall remote key 3", 0);
  Learn(codes, 0, 12, "Car remote");
  Learn(codes, 1, 0, "Front door", 1);
  Learn(codes, 1, 4, "Back door");
  Learn(codes, 6, 15, "Zone six");
  // alarmCam 1 is not kAlarmEntryCoded, so this entry is left out of both groups.
  codes.list[2][0].alarmCam = 1;  // paired, not learned
  WVRBoundList unbound, bound;
  SplitAccessories(codes, &unbound, &bound);
  auto names = [](const WVRBoundList& l) {
    std::vector<std::string> out;
    for (const auto& m : l) out.push_back(m.Name + "@" + std::to_string(m.Zone) + "/" + std::to_string(m.Sit));
    return out;
  };
  // Zone 0 gives one item a remote, placed by remote number (entry 12 gives remote 3) and named
  // and grouped by its first learned key. That is why entry 3, though unbound, adds nothing:
  // remote 0 goes to the bound group by entry 2. Every other zone gives one item an entry, with
  // Sit equal to the entry.
  EXPECT_EQ(names(unbound), (std::vector<std::string>{"Car remote@0/3", "Back door@1/4", "Zone six@6/15"}));
  EXPECT_EQ(names(bound), (std::vector<std::string>{"Hall remote@0/0", "Front door@1/0"}));
}

// ---------------------------------------------------------------- screens

class WVRScenes : public ::testing::Test, public WVRSceneDelegate {
 protected:
  // Counts the delegate's hand-back of the live video; the back test expects exactly one call.
  void ReopenVideo() override { ++reopened_; }
  // Adds a simulated WVR, takes its fake recorder and sets a bare root controller that the screens
  // are presented from.
  void SetUp() override {
    id_ = world_.AddDevice(kDeviceWVR, "Garage", "WVRSIM-000001-QVTQA");
    ASSERT_GE(id_, 1);
    wvr_ = world_.devices().Recorder(id_);
    ASSERT_NE(wvr_, nullptr);
    root_ = std::make_shared<ui::ViewController>();
    world_.driver().SetRoot(root_);
  }
  // Dismisses whatever is still presented and drains the queue, so no screen keeps running into
  // the next test.
  void TearDown() override {
    if (root_->presented_view_controller()) root_->DismissViewController(false);
    world_.driver().RunUntilIdle();
  }
  // Presents the scene list for a channel (1 by default), with the fixture as its delegate. It
  // finishes the animations and runs until idle, so the screen's first reads have been issued
  // before a test checks them.
  void Open(int32_t channel = 1) {
    screen_ = std::make_shared<QVTWVRSceneController>(world_.services(), 0, channel);
    screen_->setDelegate(this);
    root_->PresentViewController(screen_, false);
    world_.driver().FinishAnimations();
    world_.driver().RunUntilIdle();
  }
  // Plays a recorder answer on a worker thread, the way the recorder delivers it, then runs the UI
  // until idle so the screen has handled it before the next check.
  template <class R>
  void Answer(void (QVTWVRParamDelegate::*method)(const R&), const R& record) {
    fakes::OnWorkerThread([&] { wvr_->PlayAnswer(method, record); });
    world_.driver().RunUntilIdle();
  }
  // Answers the accessory codes first and the scene list second. The codes default to an empty
  // list, so bound scenes then find no accessory name.
  void AnswerScenes(const tagSTRU_WVR_CHANNEL_SCENE_LIST& list, const tagSTRU_WVR_ALARM_DEVICE_LIST& codes = {}) {
    Answer(&QVTWVRParamDelegate::WVRSmartAlarm, codes);
    Answer(&QVTWVRParamDelegate::WVRChannelSceneParam, list);
  }
  // Finds a tile's label by outlet name among the siblings of the tile's picture. It returns "?"
  // when the tile or the label is missing, so the comparison fails instead of dereferencing null.
  std::string TileLine(int i, const char* outlet) {
    ui::View* picture = screen_->TilePicture(i);
    if (!picture || !picture->superview()) return "?";
    for (const auto& v : picture->superview()->subviews()) {
      if (v->outlet_name() == outlet) return static_cast<ui::Label&>(*v).text();
    }
    return "?";
  }
  // The top presented screen.
  ui::ViewController* Top() {
    // Walks the chain of presented controllers from the root to the last one.
    ui::ViewController* top = root_.get();
    while (top->presented_view_controller()) top = top->presented_view_controller();
    return top;
  }
  // Feeds one flat YUV frame of the given size for a channel. The default 64 by 36 is 16:9.
  void Picture(int channel, int width = 64, int height = 36) {
    const auto yuv = qvt::testing::FlatPicture(width, height, 150, 90, 170);
    fakes::OnWorkerThread([&] { wvr_->PlayPicture(yuv.data(), width, height, channel); });
    world_.driver().RunUntilIdle();
  }
  // Keeps only the SetParam calls with exactly this text, the call that both the delete and the
  // save produce in these tests, so other settings calls do not count.
  std::vector<std::string> Scenesets() {
    std::vector<std::string> out;
    for (const auto& c : wvr_->CallsOf("SetParam")) {
      if (c == "SetParam 8221 60") out.push_back(c);
    }
    return out;
  }

  ScreenWorld world_;
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeRecorder> wvr_;
  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<QVTWVRSceneController> screen_;
  // Incremented by ReopenVideo.
  int reopened_ = 0;
};

TEST_F(WVRScenes, ListReadsTheAccessoriesThenTheChannelAndBuildsTiles) {
  Open();
  // Opening issues one accessory read and one scene-list read, and the spinner runs until the
  // answers come.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8474"});
  EXPECT_EQ(wvr_->CallsOf("GetParamEx"), std::vector<std::string>{"GetParamEx 8479 4"});
  EXPECT_TRUE(screen_->spinner()->IsAnimating());
  EXPECT_EQ(screen_->TileCount(), 0);

  // An empty channel: the add tile alone, for slot 0.
  AnswerScenes(Scenes({}));
  EXPECT_FALSE(screen_->spinner()->IsAnimating());
  ASSERT_EQ(screen_->TileCount(), 1);
  EXPECT_EQ(TileLine(0, "SceneName"), Localized("loc_Add"));
  // The add tile's request carries the lowest free slot, here 0, and is not an edit.
  EXPECT_EQ(screen_->RequestForTile(0).Unused, 0);
  EXPECT_FALSE(screen_->RequestForTile(0).isEdit);

  // Slots 0, 1 and 3: the add tile takes 2; a remote-bound scene names the
  // remote's first key.
  tagSTRU_WVR_ALARM_DEVICE_LIST codes{};
  Learn(codes, 0, 8, "Gate remote", 1);
  tagSTRU_WVR_CHANNEL_SCENE_LIST list = Scenes({0, 1, 3});
  list.items[3].bound = 1;
  list.items[3].alertor_type = 0;
  list.items[3].alertor_sit = 2;
  screen_->UpdateSceneBoundStatus();
  AnswerScenes(list, codes);
  // Three scenes plus the add tile make four tiles.
  ASSERT_EQ(screen_->TileCount(), 4);
  // Scene 0 is not bound, so its device line shows the unbound text.
  EXPECT_EQ(TileLine(0, "SceneDevice"), Localized("loc_UnboundEquipment"));
  EXPECT_EQ(TileLine(2, "SceneName"), "Scene 3");
  EXPECT_EQ(TileLine(2, "SceneDevice"), "Gate remote");
  // The add tile comes last (index 3) and carries slot 2, the lowest slot not used by 0, 1 or 3.
  EXPECT_EQ(screen_->RequestForTile(3).Unused, 2);
  const SceneEditRequest edit = screen_->RequestForTile(2);
  EXPECT_TRUE(edit.isEdit);
  EXPECT_TRUE(edit.isBoundDevice);
  EXPECT_EQ(edit.BoundDeviceName, "Gate remote");
  // For an existing scene, Unused is the scene's own slot, 3, and EditChannel is the channel the
  // list was opened for.
  EXPECT_EQ(edit.Unused, 3);
  EXPECT_EQ(edit.EditChannel, 1);
  // The grid: n = 320 / 100 tiles a row, margin (320 - 300) / 6.
  const int n = screen_->TilesPerRow();
  EXPECT_EQ(n, 3);
  const double m = (320.0 - 300) / 6;
  // Tile 3 is the first of the second row: x is one margin, and y is one row of 160 plus the 20
  // offset.
  EXPECT_NEAR(screen_->TilePicture(3)->superview()->frame().x(), m, 1e-9);
  EXPECT_NEAR(screen_->TilePicture(3)->superview()->frame().y(), 160 + 20, 1e-9);
  // Four tiles at three a row: 3 / 3 + 1 = 2 rows, so a content height of 320.
  EXPECT_DOUBLE_EQ(screen_->SceneScroll()->content_size().height, 160 * (3 / n + 1));
  world_.driver().SavePicture(wvr_test::PictureDir() / "wvr_scenes.png");

  // A full channel: no add tile, ceil(32 / n) rows.
  std::vector<int> all;
  for (int i = 0; i < kNasMaxScenes; ++i) all.push_back(i);
  screen_->UpdateSceneBoundStatus();
  AnswerScenes(Scenes(all), codes);
  EXPECT_EQ(screen_->TileCount(), 32);
  EXPECT_FALSE(screen_->HasAddTile());
  // With 32 scenes and no add tile, (32 + 2) / 3 = 11 rows, so a content height of 1760.
  EXPECT_DOUBLE_EQ(screen_->SceneScroll()->content_size().height, 160 * ((32 + n - 1) / n));
}

TEST_F(WVRScenes, LongPressDeletesAfterConfirmationAndReadsAgain) {
  Open(2);
  tagSTRU_WVR_ALARM_DEVICE_LIST codes{};
  Learn(codes, 0, 4, "Hall remote", 1);
  tagSTRU_WVR_CHANNEL_SCENE_LIST list = Scenes({0, 5});
  list.items[5].bound = 1;
  list.items[5].alertor_type = 0;
  list.items[5].alertor_sit = 1;
  list.items[5].scene_type = 6;
  AnswerScenes(list, codes);
  // Scenes 0 and 5 plus the add tile make three tiles, and tile 1 is scene 5.
  ASSERT_EQ(screen_->TileCount(), 3);

  // The add tile has no menu.
  world_.driver().LongPress(*screen_->TilePicture(2));
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen_->Popup(), nullptr);

  world_.driver().LongPress(*screen_->TilePicture(1));
  world_.driver().RunUntilIdle();
  ASSERT_NE(screen_->Popup(), nullptr);
  // The menu is tagged with the scene's slot, 5, not with its tile index, and it has two rows.
  EXPECT_EQ(screen_->Popup()->PopTag(), 5);
  EXPECT_EQ(screen_->Popup()->PopRow(), 2);
  EXPECT_EQ(screen_->Popup()->PopTitle(), "Scene 5");
  world_.driver().SavePicture(wvr_test::PictureDir() / "wvr_scene_menu.png");
  std::shared_ptr<ui::View> menu = screen_->Popup()->view();
  // A second long press while the menu is up leaves the same menu view in place.
  screen_->TileLongPressed(0);
  EXPECT_EQ(screen_->Popup()->view(), menu) << "one menu at a time";

  // Cancel sends nothing.
  world_.driver().SelectRow(*screen_->Popup()->PopupTable(), 0, 1);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(screen_->Popup(), nullptr);
  world_.driver().PressAlertButton(Localized("loc_Cancel"));
  world_.driver().RunUntilIdle();
  EXPECT_TRUE(Scenesets().empty());
  EXPECT_EQ(screen_->TileCount(), 3);

  // Clears the recorded calls, so the later read check sees only the read that follows the delete.
  wvr_->ClearCalls();
  world_.driver().LongPress(*screen_->TilePicture(1));
  world_.driver().RunUntilIdle();
  world_.driver().SelectRow(*screen_->Popup()->PopupTable(), 0, 1);
  world_.driver().RunUntilIdle();
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().RunUntilIdle();
  ASSERT_EQ(Scenesets().size(), 1u);
  // The delete record: clear 1, the slot and the channel the list was opened on, and the place and
  // scene type from the scene. Bound and the name come from entry 4, remote 1's first key.
  const NasChannelSceneParam p = RecordOf(wvr_->SetRecords().back());
  EXPECT_EQ(p.clear, 1);
  EXPECT_EQ(p.number, 5);
  EXPECT_EQ(p.channel, 2);
  EXPECT_EQ(p.bound, 1) << "remote 1's flag is entry 4's";
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.sit, 1);
  EXPECT_EQ(FieldText(p.name), "Hall remote");
  EXPECT_EQ(p.scenetype, 6);
  // The tiles go and the list is read again.
  EXPECT_EQ(screen_->TileCount(), 0);
  EXPECT_TRUE(screen_->spinner()->IsAnimating());
  // After the delete, exactly one scene-list read has been made since the calls were cleared.
  EXPECT_EQ(wvr_->CallsOf("GetParamEx"), std::vector<std::string>{"GetParamEx 8479 4"});
  AnswerScenes(Scenes({0}), codes);
  // The new answer has one scene, so there are two tiles with the add tile.
  EXPECT_EQ(screen_->TileCount(), 2);
}

TEST_F(WVRScenes, BackHandsTheChannelBackToTheLiveView) {
  Open();
  AnswerScenes(Scenes({}));
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  // Back hands the video back once and dismisses the scene list.
  EXPECT_EQ(reopened_, 1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
}

TEST_F(WVRScenes, EditorDrawsItsChannelAimsAndSavesTheScene) {
  QVT_REQUIRE_EGL();
  Open();
  tagSTRU_WVR_ALARM_DEVICE_LIST codes{};
  Learn(codes, 1, 0, "Front door", 0);
  Learn(codes, 1, 3, "Back door", 1);
  AnswerScenes(Scenes({0}), codes);
  wvr_->ClearCalls();
  // Scene 0 holds tile 0, so tile 1 is the add tile, and the editor opens for slot 1.
  world_.driver().Tap(*screen_->TilePicture(1));
  world_.driver().FinishAnimations();
  auto* editor = dynamic_cast<QVTSceneEditController*>(Top());
  ASSERT_NE(editor, nullptr) << world_.driver().Dump();
  EXPECT_EQ(editor->request().Unused, 1);
  EXPECT_EQ(wvr_->CallsOf("OpenStream"), std::vector<std::string>{"OpenStream 1 1"});
  // The picture area: 16:9 of the width, the arrows hidden until a picture.
  EXPECT_DOUBLE_EQ(editor->PlayView()->frame().height(), 320.0 * 9 / 16);
  EXPECT_TRUE(editor->Arrow(QVTSceneEditController::kUpTag)->hidden());
  // A new scene has no picture chosen, so none of the eight pictures has a border.
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(editor->ScenePictureAt(i)->border_width(), 0) << i;

  // Another channel's pictures are not drawn.
  Picture(2, 64, 36);
  // A frame for channel 2 is dropped: the editor is still not playing and has counted no picture.
  EXPECT_FALSE(editor->isPlaying());
  EXPECT_EQ(editor->PicturesTaken(), 0u);
  Picture(1, 160, 120);
  EXPECT_TRUE(editor->isPlaying());
  EXPECT_EQ(editor->CamWidth(), 160);
  EXPECT_FALSE(editor->Arrow(QVTSceneEditController::kUpTag)->hidden());
  // A 4:3 picture fills the area's height.
  EXPECT_NEAR(editor->Host()->frame().height(), 180, 1e-9);
  EXPECT_NEAR(editor->Host()->frame().width(), 240, 1e-9);

  // One step a tap: up, down, left, right.
  for (int tag = 1; tag <= 4; ++tag) world_.driver().Tap(*editor->Arrow(tag));
  EXPECT_EQ(wvr_->CallsOf("PtzControl"),
            (std::vector<std::string>{"PtzControl 1 0", "PtzControl 1 2", "PtzControl 1 4", "PtzControl 1 6"}));

  // No name: a toast, nothing sent.
  editor->btnDoneClick();
  world_.driver().RunUntilIdle();
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()),
            std::vector<std::string>{Localized("loc_SceneName") + Localized("loc_CanNotBeEmpty")});
  EXPECT_TRUE(Scenesets().empty());
  // Lets the toast's time run out before the next steps.
  world_.driver().Advance(3s);

  world_.driver().Type(*editor->NameField(), "Gate");
  TapScenePicture(world_.driver(), *editor, 5);
  // The chosen picture gets a border 3 wide. Choosing another removes it from the first, so only
  // one picture is marked at a time.
  EXPECT_DOUBLE_EQ(editor->ScenePictureAt(5)->border_width(), 3);
  TapScenePicture(world_.driver(), *editor, 2);
  EXPECT_DOUBLE_EQ(editor->ScenePictureAt(5)->border_width(), 0);
  // The chosen picture's index, 2, is what the save sends as scenetype.
  EXPECT_EQ(editor->SelectScene(), 2);
  world_.driver().SavePicture(wvr_test::PictureDir() / "wvr_scene_editor.png");

  // The accessory field opens the picker; the bound door contact asks first.
  editor->EditScroll()->SetContentOffset({0, 0});
  world_.driver().Tap(*editor->DeviceField());
  world_.driver().FinishAnimations();
  auto* picker = dynamic_cast<QVTSelectDeviceController*>(Top());
  ASSERT_NE(picker, nullptr) << world_.driver().Dump();
  // The picker reads the accessory codes again and fills its groups from that answer.
  EXPECT_EQ(wvr_->CallsOf("GetParam").back(), "GetParam 8474");
  Answer(&QVTWVRParamDelegate::WVRSmartAlarm, codes);
  // Front door is unbound and Back door is bound, so each group has one row.
  ASSERT_EQ(picker->UnBoundArr().size(), 1u);
  ASSERT_EQ(picker->BoundArr().size(), 1u);
  world_.driver().SavePicture(wvr_test::PictureDir() / "wvr_scene_picker.png");
  // Section 1 row 0 is the bound group's Back door, so choosing it raises the prompt.
  world_.driver().SelectRow(*picker->DeviceTable(), 1, 0);
  world_.driver().RunUntilIdle();
  auto* alert = dynamic_cast<ui::AlertView*>(world_.driver().TopDialog());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), Localized("loc_ForceBoundDevice"));
  world_.driver().PressAlertButton(Localized("loc_Cancel"));
  world_.driver().FinishAnimations();
  EXPECT_EQ(Top(), picker) << "cancel keeps the picker";
  world_.driver().SelectRow(*picker->DeviceTable(), 1, 0);
  world_.driver().RunUntilIdle();
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().FinishAnimations();
  ASSERT_EQ(Top(), editor);
  // Confirming the prompt closes the picker and puts the accessory's name into the editor's field.
  EXPECT_EQ(editor->DeviceField()->text(), "Back door");

  wvr_->ClearCalls();
  world_.driver().Tap("<QVTSceneEditController>/@DoneButton");
  world_.driver().FinishAnimations();
  ASSERT_EQ(Scenesets().size(), 1u);
  const NasChannelSceneParam p = RecordOf(wvr_->SetRecords().back());
  // The save record: clear 0, slot 1 from the add tile, channel 1 and bound 1. Type 1 and sit 3
  // come from Back door's zone and entry, and scenetype 2 from the chosen picture.
  EXPECT_EQ(p.clear, 0);
  EXPECT_EQ(p.number, 1);
  EXPECT_EQ(p.channel, 1);
  EXPECT_EQ(p.bound, 1);
  EXPECT_EQ(p.type, 1);
  EXPECT_EQ(p.sit, 3);
  EXPECT_EQ(FieldText(p.name), "Gate");
  EXPECT_EQ(p.scenetype, 2);
  // The list reads again, behind the save.
  EXPECT_EQ(Top(), screen_.get());
  EXPECT_EQ(wvr_->CallsOf("GetParamEx"), std::vector<std::string>{"GetParamEx 8479 4"});
}

TEST_F(WVRScenes, EditingFramesTheScenesPictureAndAnUnboundSaveCarriesNoPlace) {
  Open();
  tagSTRU_WVR_CHANNEL_SCENE_LIST list = Scenes({7});
  list.items[7].scene_type = 5;
  AnswerScenes(list);
  world_.driver().Tap(*screen_->TilePicture(0));
  world_.driver().FinishAnimations();
  auto* editor = dynamic_cast<QVTSceneEditController*>(Top());
  ASSERT_NE(editor, nullptr);
  // Editing an existing scene fills in its name and frames picture 5, from its scene_type.
  EXPECT_EQ(editor->NameField()->text(), "Scene 7");
  EXPECT_DOUBLE_EQ(editor->ScenePictureAt(5)->border_width(), 3);
  EXPECT_TRUE(editor->DeviceField()->text().empty());
  wvr_->ClearCalls();
  editor->btnDoneClick();
  world_.driver().FinishAnimations();
  ASSERT_EQ(Scenesets().size(), 1u);
  const NasChannelSceneParam p = RecordOf(wvr_->SetRecords().back());
  EXPECT_EQ(p.number, 7);
  // With no accessory chosen, the save carries bound, type and sit as 0, while number and
  // scenetype stay the scene's own.
  EXPECT_EQ(p.bound, 0);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.sit, 0);
  EXPECT_EQ(p.scenetype, 5);
}

// A delete or a save the client refuses: the list keeps its tiles and reads
// nothing again, the editor stays open with what was typed; both say the
// setting was not saved.
TEST_F(WVRScenes, ARefusedDeleteOrSaveKeepsTheScreenAndSaysSo) {
  Open();
  tagSTRU_WVR_CHANNEL_SCENE_LIST list = Scenes({7});
  AnswerScenes(list);
  ASSERT_EQ(screen_->TileCount(), 2);
  wvr_->ClearCalls();
  // From here the fake recorder refuses every SetParam call.
  wvr_->SetResult("SetParam", false);
  world_.driver().LongPress(*screen_->TilePicture(0));
  world_.driver().RunUntilIdle();
  world_.driver().SelectRow(*screen_->Popup()->PopupTable(), 0, 1);
  world_.driver().RunUntilIdle();
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().RunUntilIdle();
  // The delete was tried once, yet the tiles stay and the spinner does not run.
  EXPECT_EQ(Scenesets().size(), 1u) << "tried";
  EXPECT_EQ(screen_->TileCount(), 2);
  EXPECT_FALSE(screen_->spinner()->IsAnimating());
  EXPECT_TRUE(wvr_->CallsOf("GetParamEx").empty()) << "nothing read again";
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()), std::vector<std::string>{Localized("loc_SettingFailed")});
  world_.driver().Advance(3s);

  // Tile 0 is scene 7, so this opens the editor on it.
  world_.driver().Tap(*screen_->TilePicture(0));
  world_.driver().FinishAnimations();
  auto* editor = dynamic_cast<QVTSceneEditController*>(Top());
  ASSERT_NE(editor, nullptr);
  editor->btnDoneClick();
  world_.driver().FinishAnimations();
  // Two tries in all since the calls were cleared: the refused delete and the refused save.
  EXPECT_EQ(Scenesets().size(), 2u) << "tried";
  EXPECT_EQ(Top(), editor) << "the editor stays";
  EXPECT_EQ(editor->NameField()->text(), "Scene 7");
  EXPECT_TRUE(wvr_->CallsOf("GetParamEx").empty());
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()), std::vector<std::string>{Localized("loc_SettingFailed")});
}

}  // namespace
