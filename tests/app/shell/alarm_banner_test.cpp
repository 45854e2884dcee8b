// The alarm banner and its alarm-type texts, through ui::Driver on a manual
// clock, in the screen world with fake devices: the layout, the pushed
// alarm's picture, the slide knob, the dismiss button, a WVR's lists
// arriving on client threads, and pictures of the main states.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/alarm_notice_controller.h"
#include "app/shell/alarm_type_text.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/msg.h"
#include "platform/core/notification_center.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "platform/ui/render.h"
#include "platform/ui/ui.h"
#include "sdk/wvr/nas_records.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"

namespace {

namespace fs = std::filesystem;
using namespace qvt;
using namespace qvt::ui;

// Returns the folder under the build tree where the tests save their screenshots, creating it and
// any missing parents first so that each SavePicture call has somewhere to write.
fs::path PictureDir() {
  const fs::path dir = fs::path(QVT_BINARY_DIR) / "pictures" / "app" / "shell";
  fs::create_directories(dir);
  return dir;
}

// What the banner told its delegate and posted, in order.
class Calls : public AlarmNoticeDelegate {
 public:
  // Both names are registered with this object as the observer key, so the single
  // RemoveObserver(this) in the destructor drops both; posts and delegate calls go into the same
  // list, which is how the tests see the two close posts come before OpenNewPlayViewWith.
  explicit Calls(NotificationCenter& center) : center_(center) {
    for (std::string_view name : {AppNotification::kCloseBatteryDBView, AppNotification::kClosePanoramaView}) {
      center_.AddObserver(this, std::string(name), [this](const Notification& n) { list.push_back(n.name); });
    }
  }
  // calls_ is declared after world_, so it is destroyed first and unregisters while the world's
  // notification centre still exists.
  ~Calls() override { center_.RemoveObserver(this); }
  void CloseAlarmNoticeView() override { list.push_back("CloseAlarmNoticeView"); }
  // Records the index and the flag as one string, e.g. index 1 with true gives
  // "OpenNewPlayViewWith 1 YES", the form the tests compare against.
  void OpenNewPlayViewWith(int32_t index, bool isAlarm) override {
    list.push_back("OpenNewPlayViewWith " + std::to_string(index) + (isAlarm ? " YES" : " NO"));
  }
  std::vector<std::string> list;

 private:
  NotificationCenter& center_;
};

// Copies text into a fixed char array field of the SDK structs.
template <size_t N>
void Put(char (&field)[N], std::string_view text) {
  // The whole field is zeroed first, then at most N characters are copied; text of N or more
  // characters fills the field with no terminating zero, which the 40-character alias case below
  // relies on.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

// Fills camera slots from 0 in the order given and leaves the rest zeroed, so {"", "", X} puts X
// on channel 2 with channels 0 and 1 unnamed.
tagNasCameraParam CameraList(std::initializer_list<std::string_view> aliases) {
  tagNasCameraParam r{};
  int i = 0;
  for (std::string_view a : aliases) Put(r.cameras[i++].alias, a);
  return r;
}

// Zeroes the whole list and names only the accessory at [group][slot]; every other entry keeps an
// empty alias.
tagSTRU_WVR_ALARM_DEVICE_LIST AccessoryList(int group, int slot, std::string_view alias) {
  tagSTRU_WVR_ALARM_DEVICE_LIST r{};
  Put(r.list[group][slot].alias, alias);
  return r;
}

// The recorder answers on a client thread of its own.
void Answer(fakes::FakeRecorder& wvr, const tagNasCameraParam& r) {
  // Plays the camera-list answer into the WVRCameraParam slot from a worker thread, so the banner
  // receives it off the main thread as it would from a recorder's client thread.
  fakes::OnWorkerThread([&] { wvr.PlayAnswer(&QVTWVRParamDelegate::WVRCameraParam, r); });
}
// Same hop for the accessory list, through the WVRSmartAlarm slot.
void Answer(fakes::FakeRecorder& wvr, const tagSTRU_WVR_ALARM_DEVICE_LIST& r) {
  fakes::OnWorkerThread([&] { wvr.PlayAnswer(&QVTWVRParamDelegate::WVRSmartAlarm, r); });
}

// A camera's picture of a driveway at dusk, drawn here.
std::shared_ptr<const qvt::Image> DrivewayPicture() {
  // The picture is 320 wide, so a head image of width 320 tells the tests the snapshot, not a
  // placeholder, is shown.
  const int w = 320, h = 180;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // Sky gradient over the top 60 percent, rows 0 to 108; the ground fills the rest.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h * 0.6);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.16, 0.22, 0.42);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.85, 0.55, 0.35);
  cairo_set_source(cr, sky);
  cairo_rectangle(cr, 0, 0, w, h * 0.6);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);
  cairo_set_source_rgb(cr, 0.25, 0.3, 0.22);
  cairo_rectangle(cr, 0, h * 0.6, w, h * 0.4);
  cairo_fill(cr);
  // A trapezoid road from the bottom edge narrowing to the horizon at y = 108.
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.47);
  cairo_move_to(cr, 130, h);
  cairo_line_to(cr, 190, h);
  cairo_line_to(cr, 168, h * 0.6);
  cairo_line_to(cr, 152, h * 0.6);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.55, 0.2, 0.18);  // a garage
  cairo_rectangle(cr, 200, 60, 80, 48);
  cairo_fill(cr);
  // The roof triangle sits over the garage rectangle drawn just before.
  cairo_set_source_rgb(cr, 0.3, 0.12, 0.1);
  cairo_move_to(cr, 192, 62);
  cairo_line_to(cr, 240, 30);
  cairo_line_to(cr, 288, 62);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Flushing makes cairo's drawing visible in the raw buffer that PictureOf reads next.
  cairo_surface_flush(s);
  // The surface's pixel memory is read here while the surface is alive; the destroy that follows
  // frees it.
  auto picture = std::make_shared<const qvt::Image>(
      PictureOf(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), w, h));
  cairo_surface_destroy(s);
  return picture;
}

// Frames computed through centres may differ in the last bit.
::testing::AssertionResult Near(const Rect& a, const Rect& b) {
  // A tolerance of 1e-9 points absorbs rounding in frames computed as a centre minus half a size,
  // e.g. w * 0.15 - knob.width / 2, while any real layout slip still fails; the failure message
  // prints both rects as (x,y,w,h).
  const double e = 1e-9;
  if (std::abs(a.MinX() - b.MinX()) < e && std::abs(a.MinY() - b.MinY()) < e && std::abs(a.width() - b.width()) < e &&
      std::abs(a.height() - b.height()) < e) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.MinX() << "," << a.MinY() << "," << a.width() << ","
                                       << a.height() << ") is not (" << b.MinX() << "," << b.MinY() << ","
                                       << b.width() << "," << b.height() << ")";
}

// A picture's size on a phone's banner.
Size Scaled(Size s) { return {s.width * 0.7, s.height * 0.7}; }

// ---------------------------------------------------------------- alarm-type texts

TEST(AlarmTypeTextTest, EveryCodeHasItsKeyAndTheGapsHaveNone) {
  // Each case pairs an alarm code with the key AlarmTypeText must return; an empty key marks a
  // code without text.
  struct Case {
    int32_t code;
    const char* key;
  };
  // The cases probe edges: 31 and 41 just outside 32 to 40, 34 and 35 as gaps inside it, 63 and 96
  // just outside 64 to 95, and 1 and -1 far outside.
  for (const Case& c : {Case{31, ""}, Case{32, "loc_QVTAlarmTypeMotionStart"}, Case{33, "loc_QVTAlarmTypeGPIOStart"},
                        Case{34, ""}, Case{35, ""}, Case{36, "loc_QVTAlarmTypeAudioStart"},
                        Case{37, "loc_QVTAlarmTypeIR"}, Case{38, "loc_QVTAlarmTypeDoorSensor"},
                        Case{39, "loc_QVTAlarmTypeSmoke"}, Case{40, "loc_QVTAlarmTypeBellitf"}, Case{41, ""},
                        Case{63, ""}, Case{64, "loc_QVTAlarmTypeRemoteControl1"},
                        Case{67, "loc_QVTAlarmTypeRemoteControl4"}, Case{68, "loc_QVTAlarmTypeDoorbell1"},
                        Case{73, "loc_QVTAlarmTypeHall2"}, Case{79, "loc_QVTAlarmTypeWindow4"},
                        Case{80, "loc_QVTAlarmTypeBalcony1"}, Case{86, "loc_QVTAlarmTypeBedroom3"},
                        Case{88, "loc_QVTAlarmTypePatio1"}, Case{95, "loc_QVTAlarmTypeOther4"}, Case{96, ""},
                        Case{1, ""}, Case{-1, ""}}) {
    // Streaming the code names the failing case in the message.
    EXPECT_EQ(AlarmTypeText(c.code), c.key) << c.code;
  }
  // Every key has an English text.
  for (int32_t code = 32; code <= 95; ++code) {
    const std::string_view key = AlarmTypeText(code);
    if (!key.empty()) {
      EXPECT_NE(Localized(key), key) << code;
    }
  }
}

TEST(AlarmTypeTextTest, TheBannerTextsOfCamerasAndWVRs) {
  // A camera's text is its name, a space, then the type's text; a code with no key gives an empty
  // string rather than the bare name.
  EXPECT_EQ(JudgeAlarmTypeWith("Garage", 32), "Garage Motion alarm");
  for (int32_t code : {34, 41, 96}) EXPECT_EQ(JudgeAlarmTypeWith("Garage", code), "") << code;

  // Four aliases name channels 0 to 3, so channels 5 and -1 find no camera.
  const tagNasCameraParam cameras = CameraList({"Porch", "Yard", "Garden gate", "Side"});
  // Only group 2, slot 1 is named; type 73 is expected to resolve to it.
  const tagSTRU_WVR_ALARM_DEVICE_LIST accessories = AccessoryList(2, 1, "Kitchen window");
  // An accessory's alias is joined to these texts with no space of its own, relying on the spaces
  // inside loc_Happen that are pinned down below.
  const std::string happen = Localized("loc_Happen") + Localized("loc_Alarm");
  struct Case {
    int32_t type;
    int32_t channel;
    bool cameras, accessories;
    std::optional<std::string> text;  // none: the text stays as it was
  };
  const std::string remote = Localized("loc_RemoteControl");
  // Camera types 37, 32 and 40 need the camera list and take the alias of their channel; accessory
  // type 73 needs only the accessory list; 66 and 67 need neither; 64, 65, 34 and 96 never produce
  // a text.
  for (const Case& c : {
           Case{37, 2, true, true, "Garden gate " + Localized("loc_QVTAlarmTypeIR")},
           Case{32, 0, true, false, "Porch " + Localized("loc_QVTAlarmTypeMotionStart")},
           Case{40, 3, true, false, "Side " + Localized("loc_QVTAlarmTypeBellitf")},
           Case{73, 0, false, true, "Kitchen window" + happen},
           Case{66, 0, false, false, remote + " " + Localized("loc_Doorbell") + " " + Localized("loc_Alarm")},
           Case{67, 0, false, false, remote + " " + Localized("loc_EmergencyCall") + " " + Localized("loc_Alarm")},
           Case{37, 5, true, true, std::nullopt},
           Case{37, -1, true, true, std::nullopt},
           Case{64, 0, true, true, std::nullopt},
           Case{65, 0, true, true, std::nullopt},
           Case{34, 0, true, true, std::nullopt},
           Case{96, 0, true, true, std::nullopt},
           // A list that has not arrived leaves the text alone.
           Case{37, 2, false, true, std::nullopt},
           Case{73, 0, true, false, std::nullopt},
       }) {
    // A null pointer stands for a list that has not arrived; nullopt means WVRAlarmText gives no
    // new text, so the banner keeps its old one.
    EXPECT_EQ(WVRAlarmText(c.type, c.channel, c.cameras ? &cameras : nullptr, c.accessories ? &accessories : nullptr),
              c.text)
        << c.type << " on " << c.channel;
  }
  // The accessory texts above only read correctly because this string carries a space on each
  // side.
  EXPECT_EQ(Localized("loc_Happen"), " triggered ");
  // An alias that fills its field has no zero byte: 32 characters at most.
  const tagNasCameraParam full = CameraList({"", "", std::string(40, 'A')});
  // The text must stop at the field's end, 32 characters, instead of running into the bytes that
  // follow.
  EXPECT_EQ(WVRAlarmText(32, 2, &full, nullptr), std::string(32, 'A') + " " + Localized("loc_QVTAlarmTypeMotionStart"));
}

// ---------------------------------------------------------------- the banner

class AlarmBannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the app's screens leave it under the banner.
    Application::Shared().SetStatusBarStyle(StatusBarStyle::kLightContent);
  }
  // The driver's root is cleared first and banner_ dropped next, so the banner goes before world_,
  // whose devices and notification centre it uses.
  void TearDown() override {
    driver().SetRoot(nullptr);
    banner_.reset();
  }

  Driver& driver() { return world_.driver(); }
  // A negative id from AddDevice means the device was not added; the check reports it without
  // stopping the test.
  int32_t AddCamera(const std::string& name, const std::string& did) {
    const int32_t id = world_.AddDevice(kDeviceCamera, name, did);
    EXPECT_GE(id, 0);
    return id;
  }
  int32_t AddWVR(const std::string& name, const std::string& did) {
    const int32_t id = world_.AddDevice(kDeviceWVR, name, did);
    EXPECT_GE(id, 0);
    return id;
  }
  // Dereferences whatever the world returns, so callers pass only ids from AddCamera or AddWVR of
  // the matching kind.
  fakes::FakeCamera& Camera(int32_t id) { return *world_.devices().Camera(id); }
  fakes::FakeRecorder& WVR(int32_t id) { return *world_.devices().Recorder(id); }
  // Posts through the world's centre from a worker thread, as a device model does; the tests then
  // check that the banner changes only after the driver's loop runs.
  void PostFromAnotherThread(std::string_view name) {
    fakes::OnWorkerThread([&] { world_.notifications().Post(name); });
  }

  // Builds the banner through MakeAlarmNoticeScreen with the device id, the time text, Calls as
  // delegate and the world's services, then makes it the window root; an empty time makes the
  // banner use the clock, and a second Show replaces both banner_ and the root.
  QVTAlarmNoticeController& Show(int32_t id, std::string time = "") {
    ScreenArgs args;
    args.device_id = id;
    args.text = std::move(time);
    args.delegates.alarm_notice = &calls_;
    args.services = &world_.services();
    banner_ = std::dynamic_pointer_cast<QVTAlarmNoticeController>(MakeAlarmNoticeScreen(args));
    driver().SetRoot(banner_);
    return *banner_;
  }
  // The knob's centre in window points.
  Point KnobCentre() const {
    // The knob's centre is kept in the bar's coordinates; converting to nullptr gives window
    // points, which the driver's touches use.
    return banner_->BarView()->ConvertPointTo(banner_->SlideKnob()->center(), nullptr);
  }
  void DragKnobBy(double dx) {
    const Point from = KnobCentre();
    // A purely horizontal drag of 0.3 seconds in 10 steps, so only the offset along the bar
    // changes.
    driver().Drag(from, {from.x + dx, from.y}, Seconds(0.3), 10);
  }

  // The 320 by 568 screen is what every expected frame and the half-width of 160 are computed
  // from.
  screen_world::ScreenWorld world_{[] {
    screen_world::ScreenWorld::Options o;
    o.screen = {320, 568};
    return o;
  }()};
  // Built from world_'s centre, which already exists because world_ is declared first.
  Calls calls_{world_.notifications()};
  std::shared_ptr<QVTAlarmNoticeController> banner_;
};

TEST_F(AlarmBannerTest, TheLayoutOfACameraBanner) {
  const int32_t id = AddCamera("Garage", "CAM-000001-AAAAA");
  // Type 32 maps to loc_QVTAlarmTypeMotionStart, so the notice below reads "Garage" followed by
  // that text.
  Camera(id).setAlarmType(32);
  Camera(id).setSnapshot(DrivewayPicture());
  QVTAlarmNoticeController& b = Show(id, "2024-05-01 07:30:00");
  const double w = 320, h = 568;

  EXPECT_EQ(b.TimeLabel()->text(), "2024-05-01 07:30:00");
  // A 200 by 30 label centred horizontally with its centre at 20 percent of the height, i.e. (60,
  // 98.6, 200, 30).
  EXPECT_TRUE(Near(b.TimeLabel()->frame(), Rect(w / 2 - 100, h * 0.2 - 15, 200, 30)));
  EXPECT_EQ(b.TimeLabel()->text_color(), Color::White());
  EXPECT_EQ(b.TimeLabel()->text_alignment(), TextAlignment::kCenter);
  // A 100 by 100 head centred at 40 percent of the height: (110, 177.2, 100, 100).
  EXPECT_TRUE(Near(b.HeadImage()->frame(), Rect(w / 2 - 50, h * 0.4 - 50, 100, 100)));
  // Full width, 20 tall, 60 below the head's centre line, i.e. 10 below its bottom edge.
  EXPECT_TRUE(Near(b.NameLabel()->frame(), Rect(0, h * 0.4 + 60, w, 20)));
  EXPECT_EQ(b.NameLabel()->text(), "Garage");
  EXPECT_EQ(b.NameLabel()->font(), Font::BoldSystem(17));
  EXPECT_TRUE(Near(b.AlarmNotice()->frame(), Rect(0, h * 0.4 + 90, w, 30)));
  EXPECT_EQ(b.AlarmNotice()->text(), "Garage " + Localized("loc_QVTAlarmTypeMotionStart"));

  // The bar and what sits on it, pictures at 0.7 of their size on a phone.
  const Size bar = ui::Image::Named("alarm_bar_bg").size();
  // A zero height would make every bar frame zero and the checks after it meaningless, so the test
  // stops here.
  ASSERT_GT(bar.height, 0);
  // The bar sits on the bottom edge at 0.7 of its image's height.
  EXPECT_TRUE(Near(b.BarView()->frame(), Rect(0, h - bar.height * 0.7, w, bar.height * 0.7)));
  EXPECT_TRUE(b.BarView()->user_interaction_enabled());
  const double bar_h = bar.height * 0.7;
  // Frames of the bar's children are in the bar's coordinates, so the prompt is centred on half
  // the bar's height.
  EXPECT_TRUE(Near(b.PromptLabel()->frame(), Rect(w / 2 - 100, bar_h / 2 - 15, 200, 30)));
  EXPECT_EQ(b.PromptLabel()->text(), "Slide right to view");
  EXPECT_EQ(b.PromptLabel()->font(), Font::System(20));
  EXPECT_TRUE(b.PromptLabel()->isAnimating());
  // Knob centred at 15 percent of the width (48), dismiss button at 85 percent (272), both on the
  // bar's middle line and sized at 0.7 of their images.
  const Size knob = Scaled(ui::Image::Named("alarm_open").size());
  EXPECT_TRUE(Near(b.SlideKnob()->frame(), Rect(w * 0.15 - knob.width / 2, bar_h / 2 - knob.height / 2, knob.width,
                                         knob.height)));
  const Size no = Scaled(ui::Image::Named("alarm_no").size());
  EXPECT_TRUE(Near(b.DismissButton()->frame(), Rect(w * 0.85 - no.width / 2, bar_h / 2 - no.height / 2, no.width,
                                             no.height)));
  EXPECT_EQ(b.DismissButton()->BackgroundImageForState(ControlStates::kHighlighted).name(), "alarm_no_over");

  // The camera's last snapshot, rounded.
  EXPECT_EQ(b.HeadImage()->image().pixels()->width, 320);
  EXPECT_EQ(b.HeadImage()->corner_radius(), 20);
  EXPECT_TRUE(b.HeadImage()->clips_to_bounds());
  // MissingNames lists image names asked for without an asset; none of the banner's may be among
  // them.
  for (const std::string& missing : ui::Image::MissingNames()) EXPECT_FALSE(missing.starts_with("alarm_")) << missing;
  // The snapshot was already stored, so the banner shows it without asking the camera for
  // anything.
  EXPECT_EQ(Camera(id).CountOf("GetParam"), 0u);
  driver().SavePicture(PictureDir() / "alarm_banner_camera.png");
}

TEST_F(AlarmBannerTest, WithoutATimeTheBannerShowsTheClocksTime) {
  const int32_t id = AddCamera("Garage", "CAM-000001-AAAAA");
  QVTAlarmNoticeController& b = Show(id);
  // With no time passed, the label shows the manual clock's time, 1'700'000'000, formatted by
  // LocalTimeText.
  EXPECT_EQ(b.TimeLabel()->text(), LocalTimeText(1'700'000'000));
}

TEST_F(AlarmBannerTest, APushedAlarmShowsTheCameraPictureUntilAlarmEventsArrivesFromAnotherThread) {
  const int32_t id = AddCamera("Front door", "CAM-000001-AAAAA");
  // No snapshot yet: the head shows the alarm_ipc image, unrounded, until a picture arrives.
  Camera(id).setAlarmType(36);
  Camera(id).setCurrentAlarmID(7);
  QVTAlarmNoticeController& b = Show(id, "2024-05-01 07:30:00");
  EXPECT_EQ(b.HeadImage()->image().name(), "alarm_ipc");
  EXPECT_FALSE(b.HeadImage()->image().empty());
  EXPECT_EQ(b.HeadImage()->corner_radius(), 0);
  driver().SavePicture(PictureDir() / "alarm_banner_fetching.png");

  // The device model stores the picture, then posts on its own thread.
  Camera(id).setSnapshot(DrivewayPicture());
  // The post comes from a worker thread, so the banner has to hop to the main loop before touching
  // its views.
  PostFromAnotherThread(AppNotification::kAlarmEvents);
  EXPECT_EQ(b.HeadImage()->image().name(), "alarm_ipc");  // nothing touched off the main thread
  // Running the loop performs the hop; only then does the head take the snapshot, with radius 20
  // and clipping.
  driver().RunUntilIdle();
  EXPECT_EQ(b.HeadImage()->image().pixels()->width, 320);
  EXPECT_EQ(b.HeadImage()->corner_radius(), 20);
  EXPECT_TRUE(b.HeadImage()->clips_to_bounds());
  driver().SavePicture(PictureDir() / "alarm_banner_picture.png");
}

TEST_F(AlarmBannerTest, AKnobReleasedShortOfHalfTheWidthSpringsBackInHalfASecond) {
  const int32_t id = AddCamera("Garage", "CAM-000001-AAAAA");
  QVTAlarmNoticeController& b = Show(id);
  const Point home = KnobCentre();
  // 0.49 of the width is 156.8 points, just short of the 160 that opens the live view.
  DragKnobBy(320 * 0.49);
  EXPECT_EQ(b.RecordOffset(), 0);
  // The knob's model position is back at 48 at once; the spring-back itself runs as one animation.
  EXPECT_DOUBLE_EQ(KnobCentre().x, 320 * 0.15);
  EXPECT_EQ(KnobCentre().y, home.y);
  EXPECT_EQ(PendingAnimationCount(), 1);
  // The animation lasts half a second: still pending at 0.49, finished by 0.51.
  driver().Advance(Seconds(0.49));
  EXPECT_EQ(PendingAnimationCount(), 1);
  driver().Advance(Seconds(0.02));
  EXPECT_EQ(PendingAnimationCount(), 0);
  EXPECT_TRUE(calls_.list.empty());
}

TEST_F(AlarmBannerTest, AKnobReleasedAtHalfTheWidthClosesTheOtherViewsThenOpensTheLiveView) {
  // Porch is added first, so Garage is second in the list and is opened with index 1.
  AddCamera("Porch", "CAM-000001-AAAAA");
  const int32_t id = AddCamera("Garage", "CAM-000002-BBBBB");
  QVTAlarmNoticeController& b = Show(id);
  const Point home = KnobCentre();
  // Exactly half of 320: a release at 160 already opens the live view.
  DragKnobBy(160);
  EXPECT_EQ(b.RecordOffset(), 160);
  EXPECT_DOUBLE_EQ(KnobCentre().x, home.x + 160);
  EXPECT_EQ(calls_.list, (std::vector<std::string>{"CloseBatteryDBView", "ClosePanoramaView",
                                                   "OpenNewPlayViewWith 1 YES"}));
}

TEST_F(AlarmBannerTest, ALeftDragOrACancelledGestureOpensNothing) {
  const int32_t id = AddCamera("Garage", "CAM-000001-AAAAA");
  QVTAlarmNoticeController& b = Show(id);
  const Point home = KnobCentre();

  // To the left: the knob stops following once the offset is negative and
  // the end springs it back.
  DragKnobBy(-60);
  EXPECT_EQ(b.RecordOffset(), 0);
  EXPECT_DOUBLE_EQ(KnobCentre().x, home.x);
  // Completing the spring-back lets the cancelled gesture below start from home.
  driver().FinishAnimations();

  // Cancelled beyond half the width: neither opened nor sprung back.
  const int touch = driver().TouchDown(home);
  for (int step = 1; step <= 10; ++step) {
    driver().Advance(Seconds(0.03));
    driver().TouchMove(touch, {home.x + 20 * step, home.y});
  }
  driver().window().SendTouch(touch, TouchPhase::kCancelled, {home.x + 200, home.y});
  driver().RunUntilIdle();
  // The offset is past half the width, yet the cancel neither opens the view nor springs the knob
  // back; the knob stays where the offset puts it.
  EXPECT_GE(b.RecordOffset(), 160);
  EXPECT_DOUBLE_EQ(KnobCentre().x, home.x + b.RecordOffset());
  EXPECT_EQ(PendingAnimationCount(), 0);
  EXPECT_TRUE(calls_.list.empty());

  // The next gesture that ends does what the offset says.
  const Point now = KnobCentre();
  // A short drag that ends normally opens the view, because the offset kept from before is still
  // at least 160; index 0, the only device.
  driver().Drag(now, {now.x + 15, now.y});
  EXPECT_EQ(calls_.list, (std::vector<std::string>{"CloseBatteryDBView", "ClosePanoramaView",
                                                   "OpenNewPlayViewWith 0 YES"}));
}

TEST_F(AlarmBannerTest, TheDismissButtonClosesTheBanner) {
  const int32_t id = AddCamera("Garage", "CAM-000001-AAAAA");
  QVTAlarmNoticeController& b = Show(id);
  // A tap reaches only CloseAlarmNoticeView; neither close post is made.
  driver().Tap(*b.DismissButton());
  EXPECT_EQ(calls_.list, (std::vector<std::string>{"CloseAlarmNoticeView"}));
}

TEST_F(AlarmBannerTest, ARemovedDeviceKeepsItsNameAndPictureAndASlideOpensNothing) {
  const int32_t id = AddCamera("Garage", "CAM-000001-AAAAA");
  Camera(id).setSnapshot(DrivewayPicture());
  Camera(id).setAlarmType(32);
  QVTAlarmNoticeController& b = Show(id);
  // Waiting until the manager is idle makes sure the device is off the list before the alarm post.
  ASSERT_TRUE(world_.manager().RemoveDeviceByID(id));
  ASSERT_TRUE(world_.manager().WaitIdle());
  EXPECT_EQ(world_.manager().GetDeviceByID(id), nullptr);

  PostFromAnotherThread(AppNotification::kAlarmEvents);
  driver().RunUntilIdle();
  // The refresh finds no device, and the banner keeps the name and picture it already had.
  EXPECT_EQ(b.NameLabel()->text(), "Garage");
  ASSERT_NE(b.HeadImage()->image().pixels(), nullptr);
  EXPECT_EQ(b.HeadImage()->image().pixels()->width, 320);
  // 170 is past half; the delegate is still called, with index -1 since the device is no longer
  // listed.
  DragKnobBy(170);
  EXPECT_EQ(calls_.list, (std::vector<std::string>{"CloseBatteryDBView", "ClosePanoramaView",
                                                   "OpenNewPlayViewWith -1 YES"}));
}

// A long name is drawn smaller to fit the width, down to 10 points; one
// longer still is cut there.
TEST_F(AlarmBannerTest, ALongNameShrinksToTheWidthThenIsCut) {
  const int32_t id = AddCamera("Back garden by the old greenhouse and the shed", "CAM-000001-AAAAA");
  Camera(id).setAlarmType(39);
  Camera(id).setSnapshot(DrivewayPicture());
  QVTAlarmNoticeController& b = Show(id, "2024-05-01 07:30:00");
  // This name fits by shrinking: below the 17-point bold font but not below 10, and not truncated.
  EXPECT_FALSE(b.NameLabel()->ShownLayout().truncated);
  EXPECT_LT(b.NameLabel()->EffectiveFontSize(), 17);
  EXPECT_GE(b.NameLabel()->EffectiveFontSize(), 10);
  driver().SavePicture(PictureDir() / "alarm_banner_long_name.png");

  const int32_t longer = AddCamera("Back garden by the old greenhouse, the shed and the WIDE MEADOW", "CAM-000002-AAAAA");
  Camera(longer).setAlarmType(39);
  // Show replaces the banner; this longer name reaches the 10-point floor and is cut.
  QVTAlarmNoticeController& c = Show(longer, "2024-05-01 07:30:00");
  EXPECT_TRUE(c.NameLabel()->ShownLayout().truncated);
  EXPECT_EQ(c.NameLabel()->EffectiveFontSize(), 10);
}

TEST_F(AlarmBannerTest, AWVRBannerAsksForBothListsAndBuildsItsTextOnTheMainThread) {
  const int32_t id = AddWVR("Shed recorder", "WVR-000001-AAAAA");
  fakes::FakeRecorder& wvr = WVR(id);
  wvr.setAlarmType(37);
  wvr.setAlarmChannel(2);
  QVTAlarmNoticeController& b = Show(id, "2024-05-01 07:30:00");
  // One GetParam call per list, in this order, as recorded by the fake recorder.
  EXPECT_EQ(wvr.CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8450", "GetParam 8474"}));
  EXPECT_TRUE(b.HoldsWVRDelegate());
  // Empty until both answers arrive and the main loop has run.
  EXPECT_EQ(b.AlarmNotice()->text(), "");
  EXPECT_TRUE(b.HeadImage()->image().empty());  // a WVR has no picture here

  // The accessory list comes first and the camera list second; type 37 on channel 2 then takes the
  // third alias, "Garden gate".
  Answer(wvr, AccessoryList(2, 1, "Kitchen window"));
  Answer(wvr, CameraList({"Porch", "Yard", "Garden gate", "Side"}));
  EXPECT_EQ(b.AlarmNotice()->text(), "");  // not before the main loop runs
  driver().RunUntilIdle();
  EXPECT_EQ(b.AlarmNotice()->text(), "Garden gate " + Localized("loc_QVTAlarmTypeIR"));
  driver().SavePicture(PictureDir() / "alarm_banner_wvr.png");

  // Each answer refreshes the text by the device's last alarm.
  wvr.setAlarmType(73);
  Answer(wvr, AccessoryList(2, 1, "Kitchen window"));
  driver().RunUntilIdle();
  EXPECT_EQ(b.AlarmNotice()->text(), "Kitchen window" + Localized("loc_Happen") + Localized("loc_Alarm"));
  driver().SavePicture(PictureDir() / "alarm_banner_wvr_accessory.png");
  // Type 64 gives no text, so the accessory text from the previous answer stays.
  wvr.setAlarmType(64);
  Answer(wvr, CameraList({"Porch"}));
  driver().RunUntilIdle();
  EXPECT_EQ(b.AlarmNotice()->text(), "Kitchen window" + Localized("loc_Happen") + Localized("loc_Alarm"));

  // The background gives the slot back.
  world_.notifications().Post(AppNotification::kEnterBackground);
  EXPECT_EQ(wvr.wvrParamDelegate(), nullptr);
  EXPECT_FALSE(b.HoldsWVRDelegate());
}

TEST_F(AlarmBannerTest, AWVRAnswerForABannerThatHasGoneReachesNothing) {
  const int32_t id = AddWVR("Shed recorder", "WVR-000001-AAAAA");
  fakes::FakeRecorder& wvr = WVR(id);
  wvr.setAlarmType(37);
  Show(id);
  Answer(wvr, CameraList({"Porch"}));  // its job is queued
  // Tearing the banner down clears the recorder's slot, so the queued answer has nothing to reach
  // when the loop runs.
  driver().SetRoot(nullptr);
  banner_.reset();
  EXPECT_EQ(wvr.wvrParamDelegate(), nullptr);
  driver().RunUntilIdle();  // the job was dropped with the banner

  // A banner whose slot another screen took leaves it with that screen.
  class Other : public QVTWVRParamDelegate {
  } other;
  Show(id);
  // Another screen takes the slot while the banner is up; dropping the banner must leave it as it
  // is.
  wvr.setWvrParamDelegate(&other);
  driver().SetRoot(nullptr);
  banner_.reset();
  EXPECT_EQ(wvr.wvrParamDelegate(), &other);
  // other is a local, so the slot is cleared before it goes out of scope while the recorder lives
  // on in world_.
  wvr.setWvrParamDelegate(nullptr);
}

}  // namespace
