/*
 * Runs a five-page setup wizard in one view, one page shown at a time: device type, tip, network
 * and password, pairing animation with countdown, and found devices. ConfigBtnClick saves the
 * network, starts a one-second countdown and launches two workers on jobs_, one playing the sound
 * signal, one sending vuzur bursts; both stop at their next check once jobs_ is stopped. CountDown
 * starts the repeating LAN search at kSearchFrom and shows the result page at zero. Answers
 * reporting smartConnect 1 are appended on the main thread, and the first unknown device stops the
 * workers and the countdown and shows the results. Picking a row stops everything, calls
 * returnModelBlock_ once and pops the wizard.
 */
#include "app/devicelist/wifi_config_controller.h"

#include <algorithm>
#include <utility>

#include "app/devicelist/search_device_row.h"
#include "app/shell/preferred_language.h"
#include "app/shell/shared_cells.h"
#include "app/shell/theme.h"
#include "base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Each entry gives a kind, its two type-button images, its label key, the tip pictures for
// Simplified Chinese and other languages, the tip text key, the pairing picture, and the pairing
// picture's height-to-width ratio that ConfigBtnClick applies.
const std::vector<WizardKindEntry> kKinds = {
    {kWizardBatteryDoorbell, "type_doorbell_normal", "type_doorbell_pressed", "loc_BatteryDoorbell",
     "type_doorbell_bg_cn", "type_doorbell_bg_en", "loc_TipText", "wifi_dev_con_icon", 1.0},
    {kWizardBatteryCamera, "type_batcamera_normal", "type_batcamera_pressed", "loc_CameraBattery",
     "type_batcamera_bg_cn", "type_batcamera_bg_en", "loc_TipText", "1_摄像机-9 切图", 0.5214285714285715},
    {kWizardCamera, "type_camera_normal", "type_camera_pressed", "loc_VideoCamera", "type_ipc_bg_cn",
     "type_ipc_bg_en", "loc_TipText1", "wifi_dev_ipc_con_icon", 1.0},
    {kWizardPanorama, "设备类型界面_类型图标-全景", "设备类型界面_类型图标-全景-灰", "loc_Panorama", "全景_CN 切图",
     "全景_EN 切图", "loc_TipText1", "全景_ico", 1.0},
};

// The tip picture is as wide as the page and this fraction of that width tall.
constexpr double kTipPictureRatio = 0.5475819032761311;

std::shared_ptr<Button> WideButton(const std::string& title_key, Rect frame) {
  auto button = std::make_shared<Button>(ButtonType::kCustom, frame);
  button->SetBackgroundImage(ui::Image::Named("1_摄像机-2 切图"));
  button->SetTitle(Localized(title_key));
  button->SetTitleColor(Color::White());
  return button;
}

std::shared_ptr<Label> TextLabel(const std::string& text, Rect frame, const Font& font) {
  auto label = std::make_shared<Label>(frame);
  label->SetText(text);
  label->SetFont(font);
  return label;
}

}  // namespace

const std::vector<WizardKindEntry>& WizardKinds() { return kKinds; }

// Linear lookup over the table; an unknown kind yields null, which TypeBtnClick and ConfigBtnClick
// treat as nothing to do.
const WizardKindEntry* WizardKind(int32_t kind) {
  for (const WizardKindEntry& entry : kKinds) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

QVTWIFIConfigController::QVTWIFIConfigController(const AppServices& services)
    : services_(services), jobs_(std::make_shared<ProvisioningJobs>(*services.clock)) {
  RegisterSharedCellNibs();
}

QVTWIFIConfigController::~QVTWIFIConfigController() {
  // The jobs stop at their next check; a signal already handed to the
  // player plays out.
  jobs_->Stop();
  // Timers are stopped and the search delegate detached so no tick or answer reaches this object
  // after destruction.
  StopTimers();
  StopSearch();
  StopObserving();
  CancelTimers();
}

void QVTWIFIConfigController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  // Both lifecycle notifications are posted to the main thread, where the timers are paused and
  // resumed.
  Observe(SystemNotification::kDidEnterBackground,
          [this](const Notification&) { RunOnMain([this] { EnterBackground(); }); });
  Observe(SystemNotification::kWillEnterForeground,
          [this](const Notification&) { RunOnMain([this] { EnterForeground(); }); });
  // The screen stays lit while the phone sends.
  Application::Shared().SetIdleTimerDisabled(true);
  WSDevice_ = services_.make_lan_search ? services_.make_lan_search() : std::make_unique<QVTSearchDevice>();
  view()->SetBackgroundColor(Color::White());
  // Only engines not already set are filled from WizardEngines::Make, so engines placed in
  // engines_ before the view loaded are kept.
  if (!engines_.play_sound || !engines_.send_vuzur) {
    if (services_.make_voice_player) Sender_ = services_.make_voice_player();
    if (Sender_) InstallWizardTones(*Sender_);
    // When the services have no datagram sink, one static UdpDatagramSink shared by every instance
    // is handed to Make instead.
    static UdpDatagramSink refusing_sink;
    WizardEngines made = WizardEngines::Make(Sender_, services_.datagram_sink ? *services_.datagram_sink : refusing_sink,
                                             *services_.clock, vuzur_settings_);
    if (!engines_.play_sound) engines_.play_sound = std::move(made.play_sound);
    if (!engines_.send_vuzur) engines_.send_vuzur = std::move(made.send_vuzur);
  }

  std::shared_ptr<NavigationItem> item = ShowBar("loc_WirelessWIFIConfiguration", kWideBarTitle);
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
  if (lbTitle_) lbTitle_->SetAdjustsFontSizeToFitWidth(true);
  CreateDeviceTypeUI();
  CreateTipUI();
  CreateConfigUI();
  CreateConfigAnimation();
  CreateDeviceUI();
  // Every page is built hidden, so this leaves only the device-type page visible.
  ShowPage(DeviceTypeView_.get());
}

std::shared_ptr<View> QVTWIFIConfigController::MakePage() {
  const Rect b = view()->bounds();
  // Each page has the same frame below the bar and is added hidden; ShowPage decides which one
  // shows.
  auto page = std::make_shared<View>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight));
  page->SetBackgroundColor(Color::White());
  page->SetHidden(true);
  view()->AddSubview(page);
  return page;
}

void QVTWIFIConfigController::ShowPage(View* page) {
  // Hides every page except the one passed; a null or unknown page hides all five.
  for (View* p : {DeviceTypeView_.get(), TipPage_.get(), ConfigPage_.get(), AnimationView_.get(), DeviceView_.get()}) {
    if (p) p->SetHidden(p != page);
  }
}

void QVTWIFIConfigController::CreateDeviceTypeUI() {
  // The bar title is set to the device-type text here and changed back in TypeBtnClick.
  if (lbTitle_) lbTitle_->SetText(Localized("loc_DeviceType"));
  DeviceTypeView_ = MakePage();
  const double w = DeviceTypeView_->bounds().width();
  const double h = DeviceTypeView_->bounds().height();
  const double side = w / 3;
  for (const WizardKindEntry& entry : kKinds) {
    // Kinds are laid out in a two-by-two grid from kind minus one: even indexes in the left
    // quarter, odd in the right, indexes 0 and 1 at 20% of the height and the rest at 60%; index 2
    // is centred at w/4 and 0.6h.
    const int i = entry.kind - 1;
    const Point centre{i % 2 == 0 ? w / 4 : w * 3 / 4, i < 2 ? h * 0.2 : h * 0.6};
    auto button = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, side, side));
    button->SetCenter(centre);
    button->SetTag(entry.kind);
    button->SetImage(ui::Image::Named(entry.button_normal));
    button->SetImage(ui::Image::Named(entry.button_pressed), ControlStates::kHighlighted);
    button->AddTarget(this, ControlEvent::kTouchUpInside, [this, kind = entry.kind] { TypeBtnClick(kind); });
    DeviceTypeView_->AddSubview(button);
    auto label = TextLabel(Localized(entry.label), Rect(0, 0, w / 2, 24), Font::System(kSubheadFontSize));
    label->SetTextAlignment(TextAlignment::kCenter);
    // The label sits 16 points below the bottom edge of its button.
    label->SetCenter(Point{centre.x, centre.y + side / 2 + 16});
    DeviceTypeView_->AddSubview(label);
  }
}

void QVTWIFIConfigController::TypeBtnClick(int32_t tag) {
  // The button tag is the kind; kinds missing from the table leave the wizard on the type page.
  const WizardKindEntry* entry = WizardKind(tag);
  if (!entry) return;
  if (lbTitle_) lbTitle_->SetText(Localized("loc_WirelessWIFIConfiguration"));
  DevType_ = tag;
  ShowPage(TipPage_.get());
  // Simplified Chinese gets the Chinese tip picture; every other language gets the other one.
  const bool chinese = PreferredLanguageFamily() == LanguageFamily::kSimplifiedChinese;
  ShowPic_->SetImage(ui::Image::Named(chinese ? entry->tip_picture_cn : entry->tip_picture_other));
  TipTextLabel_->SetText(Localized(entry->tip_text));
}

void QVTWIFIConfigController::CreateTipUI() {
  TipPage_ = MakePage();
  const double w = TipPage_->bounds().width();
  const double h = TipPage_->bounds().height();
  ShowPic_ = std::make_shared<ImageView>(Rect(0, 10, w, w * kTipPictureRatio));
  ShowPic_->SetContentMode(ContentMode::kScaleAspectFit);
  TipPage_->AddSubview(ShowPic_);
  TipTextLabel_ = std::make_shared<TextView>(Rect(15, ShowPic_->frame().MaxY() + 15, w - 30, 120));
  TipTextLabel_->SetEditable(false);
  TipTextLabel_->SetFont(Font::System(kCalloutFontSize));
  TipPage_->AddSubview(TipTextLabel_);
  auto next = WideButton("loc_Next", Rect(20, h - 90, w - 40, 44));
  next->AddTarget(this, ControlEvent::kTouchUpInside, [this] { NextBtnClick(); });
  TipPage_->AddSubview(next);
}

// Reloads WiFiArray_ from the device manager on each call, so the list also changes as a side
// effect; an unsaved name or no manager gives an empty password.
std::string QVTWIFIConfigController::SavedPassword(const std::string& name) {
  WiFiArray_.clear();
  if (services_.device_manager) services_.device_manager->GetWiFi(WiFiArray_);
  for (const SavedWiFi& saved : WiFiArray_) {
    if (saved.SSID == name) return saved.PWD;
  }
  return {};
}

void QVTWIFIConfigController::NextBtnClick() {
  // Clearing first keeps a password typed earlier from staying when the current network has none
  // saved.
  PwdField_->SetText("");
  // The network name is read again each time the tip page is left, since the phone may have joined
  // another network meanwhile.
  const std::string name = services_.current_wifi_name ? services_.current_wifi_name() : std::string();
  NameField_->SetText(name);
  if (!name.empty()) PwdField_->SetText(SavedPassword(name));
  ShowPage(ConfigPage_.get());
}

void QVTWIFIConfigController::CreateConfigUI() {
  ConfigPage_ = MakePage();
  const double w = ConfigPage_->bounds().width();
  const std::string name = services_.current_wifi_name ? services_.current_wifi_name() : std::string();
  ConfigPage_->AddSubview(TextLabel(Localized("loc_NetworkName"), Rect(20, 30, w - 40, 24), Font::System(kCalloutFontSize)));
  NameField_ = std::make_shared<TextField>(Rect(20, 58, w - 40, 40));
  NameField_->SetBorderStyle(TextBorderStyle::kRoundedRect);
  // The name cannot be edited; it always shows the phone's current network.
  NameField_->SetEnabled(false);
  NameField_->SetText(name);
  ConfigPage_->AddSubview(NameField_);
  ConfigPage_->AddSubview(TextLabel(Localized("loc_WIFIPassword"), Rect(20, 110, w - 40, 24), Font::System(kCalloutFontSize)));
  PwdField_ = std::make_shared<TextField>(Rect(20, 138, w - 40, 40));
  PwdField_->SetBorderStyle(TextBorderStyle::kRoundedRect);
  PwdField_->SetPlaceholder(Localized("loc_PleaseEnterWIFIPassword"));
  PwdField_->SetKeyboardType(KeyboardType::kAsciiCapable);
  PwdField_->SetAutocorrection(false);
  PwdField_->SetSecureTextEntry(true);
  if (!name.empty()) PwdField_->SetText(SavedPassword(name));
  ConfigPage_->AddSubview(PwdField_);
  // Whatever the name, the list holds every saved network for the start.
  WiFiArray_.clear();
  if (services_.device_manager) services_.device_manager->GetWiFi(WiFiArray_);

  ConfigPage_->AddSubview(TextLabel(Localized("loc_ShowPassword"), Rect(20, 195, w - 110, 31), Font::System(kCalloutFontSize)));
  ShowSwitch_ = std::make_shared<Switch>(Rect(w - 71, 195, 51, 31));
  ShowSwitch_->AddTarget(this, ControlEvent::kValueChanged, [this] { ShowSwitch(ShowSwitch_->on()); });
  ConfigPage_->AddSubview(ShowSwitch_);
  auto start = WideButton("loc_StartConfiguration", Rect(20, 250, w - 40, 44));
  start->AddTarget(this, ControlEvent::kTouchUpInside, [this] { ConfigBtnClick(); });
  ConfigPage_->AddSubview(start);
  auto tap = std::make_shared<TapGestureRecognizer>();
  // Touches still reach the fields and the start button, while any tap on the page also closes the
  // keyboard.
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    if (g.state() == kGestureRecognized) TapClick();
  });
  ConfigPage_->AddGestureRecognizer(tap);
}

// Switch on shows the password, so secure entry is its inverse.
void QVTWIFIConfigController::ShowSwitch(bool on) { PwdField_->SetSecureTextEntry(!on); }

void QVTWIFIConfigController::TapClick() { ConfigPage_->EndEditing(true); }

void QVTWIFIConfigController::CreateConfigAnimation() {
  AnimationView_ = MakePage();
  const double w = AnimationView_->bounds().width();
  const double h = AnimationView_->bounds().height();
  const double side = w * 0.12;
  const double row = h * 0.2;
  auto network = std::make_shared<ImageView>(Rect(0, 0, side, side));
  network->SetImageNamed("wifi_cfg_icon");
  // The network icon sits one icon size above the row that holds the phone, the two link icons and
  // the device image.
  network->SetCenter(Point{w / 2, row - side});
  AnimationView_->AddSubview(network);
  auto phone = std::make_shared<ImageView>(Rect(0, 0, w / 4, w / 4));
  phone->SetImageNamed("wifi_phone_icon");
  phone->SetContentMode(ContentMode::kScaleAspectFit);
  phone->SetCenter(Point{w / 7, row + side});
  AnimationView_->AddSubview(phone);
  DevImage_ = std::make_shared<ImageView>(Rect(0, 0, w / 4, w / 4));
  DevImage_->SetCenter(Point{w * 6 / 7, row + side});
  AnimationView_->AddSubview(DevImage_);
  // The link icons sit at 2.3/7 and 4.5/7 of the width, between the phone at 1/7 and the device
  // image at 6/7.
  for (double at : {2.3, 4.5}) {
    auto link = std::make_shared<ImageView>(Rect(0, 0, w / 7, w / 18));
    link->SetImageNamed("wifi_conn1");
    link->SetAnimationImages({ui::Image::Named("wifi_conn1"), ui::Image::Named("wifi_conn2")});
    link->SetAnimationDuration(std::chrono::seconds(1));
    link->SetAnimationRepeatCount(0);
    link->SetCenter(Point{w * at / 7, row + side});
    link->StartAnimating();
    AnimationView_->AddSubview(link);
  }
  // Text starts below the row's icons, w/8 lower plus a 20-point gap; the countdown and tip labels
  // are stacked from this value.
  const double text_top = row + side + w / 8 + 20;
  auto pairing = TextLabel(Localized("loc_Pairing"), Rect(0, text_top, w, 24), Font::System(kBodyFontSize));
  pairing->SetTextAlignment(TextAlignment::kCenter);
  AnimationView_->AddSubview(pairing);
  CountdownLabel_ = TextLabel("", Rect(0, text_top + 30, w, w * 0.1), Font::BoldSystem(w * 0.08));
  CountdownLabel_->SetTextAlignment(TextAlignment::kCenter);
  AnimationView_->AddSubview(CountdownLabel_);
  auto tip = TextLabel(Localized("loc_ConfigTipText"), Rect(20, text_top + 40 + w * 0.1, w - 40, 80), Font::System(kSubheadFontSize));
  tip->SetNumberOfLines(0);
  tip->SetTextAlignment(TextAlignment::kCenter);
  AnimationView_->AddSubview(tip);
}

void QVTWIFIConfigController::CreateDeviceUI() {
  DeviceView_ = MakePage();
  const double w = DeviceView_->bounds().width();
  const double h = DeviceView_->bounds().height();
  const std::string text = Localized("loc_SearchingDevice");
  const Font font = Font::System(kBodyFontSize);
  // The header is as wide as its text plus 10 points but never more than w minus 60; with the
  // spinner's 30 points it is centred as a pair. For w = 375 and a text 100 wide: width 110, left
  // edge (375 - 110 - 30) / 2 = 117.5, spinner at 227.5.
  const double label_width = std::min(w - 60, MeasureText(text, font).width + 10);
  auto header = TextLabel(text, Rect((w - label_width - 30) / 2, 0, label_width, 50), font);
  DeviceView_->AddSubview(header);
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(header->frame().MaxX(), 15, 20, 20));
  spinner->StartAnimating();
  DeviceView_->AddSubview(spinner);
  auto line = std::make_shared<View>(Rect(0, 50, w, 1));
  line->SetBackgroundColor(Color::LightGray());
  DeviceView_->AddSubview(line);
  DeviceTable_ = std::make_shared<TableView>(Rect(0, 51, w, h - 51), TableViewStyle::kPlain);
  DeviceTable_->SetDataSource(this);
  DeviceTable_->SetDelegate(this);
  DeviceTable_->SetTableFooterView(std::make_shared<View>(Rect(0, 0, w, 0)));
  DeviceTable_->RegisterNib(Nib::Named(QVTSearchDeviceCell::kNibName), kCellIdentifier);
  DeviceView_->AddSubview(DeviceTable_);
}

void QVTWIFIConfigController::ConfigBtnClick() {
  const std::string name = NameField_->text();
  // An empty name does nothing and shows no alert.
  if (name.empty()) return;
  const std::string password = PwdField_->text();
  PwdField_->ResignFirstResponder();
  if (const WizardKindEntry* entry = WizardKind(DevType_)) {
    DevImage_->SetImageNamed(entry->pairing_picture);
    // The device image is resized to a quarter of the view's width with the kind's ratio as its
    // height, keeping its centre; for w = 375 and ratio 0.5214… it becomes 93.75 by about 48.9.
    const double w = view()->bounds().width() / 4;
    const Point centre = DevImage_->center();
    DevImage_->SetFrame(Rect(0, 0, w, w * entry->pairing_aspect));
    DevImage_->SetCenter(centre);
  }
  ShowPage(AnimationView_.get());
  // A countdown already running is left as it is, so a second tap keeps the current count while
  // still launching new workers below.
  if (!CountdownTimer_.IsValid()) {
    CountNub_ = kCountdownStart;
    CountdownLabel_->SetText(std::to_string(CountNub_));
    CountdownTimer_ = ScheduleTimer(std::chrono::seconds(1), true, [this] { CountDown(); });
  }
  // Saved or not is judged against WiFiArray_ as last loaded by SavedPassword or CreateConfigUI.
  const bool saved = std::any_of(WiFiArray_.begin(), WiFiArray_.end(), [&](const SavedWiFi& s) { return s.SSID == name; });
  if (services_.device_manager) {
    if (saved) {
      services_.device_manager->ModifyWiFi(name, password);
    } else {
      services_.device_manager->InsertWiFi(name, password);
    }
  }
  // The sound gets the trimmed name and password, the vuzur sender the values as typed.
  StartSoundWave(TrimWhitespace(name), TrimWhitespace(password));
  ConfigWIFI(name, password);
}

void QVTWIFIConfigController::StartSoundWave(const std::string& ssid, const std::string& pwd) {
  // The worker captures its own copy of the play function and values; each pass checks for a stop
  // before playing, and a Sleep that returns false ends the worker.
  jobs_->Launch([play = engines_.play_sound, ssid, pwd](ProvisioningJobs& jobs) {
    for (int pass = 0; pass < kSoundPasses; ++pass) {
      if (jobs.Stopped()) return;
      if (play) play(ssid, pwd);
      if (!jobs.Sleep(kSoundPause)) return;
    }
  });
}

void QVTWIFIConfigController::ConfigWIFI(const std::string& ssid, const std::string& pwd) {
  // After kVuzurDelay, sends kVuzurBursts bursts of kVuzurSends each, pausing kVuzurSendPause
  // after every send and kVuzurBurstPause after every burst; a stop during any sleep ends the
  // worker.
  jobs_->Launch([send = engines_.send_vuzur, ssid, pwd](ProvisioningJobs& jobs) {
    if (!jobs.Sleep(kVuzurDelay)) return;
    for (int burst = 0; burst < kVuzurBursts; ++burst) {
      for (int i = 0; i < kVuzurSends; ++i) {
        // The password itself never reaches a log line.
        DebugPrint("ssid == %s,pwd length == %zu", ssid.c_str(), pwd.size());
        // Without a sender each attempt is only logged with result -1.
        const int result = send ? send(ssid, pwd) : -1;
        DebugPrint("send_vuzur result == %d", result);
        DebugPrint("isExit == %d", jobs.Stopped() ? 1 : 0);
        if (!jobs.Sleep(kVuzurSendPause)) return;
      }
      if (!jobs.Sleep(kVuzurBurstPause)) return;
    }
  });
}

void QVTWIFIConfigController::CountDown() {
  --CountNub_;
  CountdownLabel_->SetText(std::to_string(CountNub_));
  // At zero the countdown stops and the result page shows, even when nothing has been found yet.
  if (CountNub_ <= 0) {
    CountdownTimer_.Invalidate();
    CountdownTimer_ = Timer();
    ShowResults();
  }
  // The search timer starts the first time the count equals kSearchFrom and keeps repeating after
  // the countdown ends, until StopTimers or destruction.
  if (CountNub_ == kSearchFrom && !SearchTimer_.IsValid()) {
    SearchTimer_ = ScheduleTimer(kSearchInterval, true, [this] { StartSearch(); });
  }
}

void QVTWIFIConfigController::StartSearch() {
  // Once the jobs are stopped, whether by the first found device, leaving or a picked row, further
  // timer ticks start no search.
  if (jobs_->Stopped()) return;
  DebugPrint("----StartSearch---- isExit == %d", 0);
  if (WSDevice_) {
    WSDevice_->setSearchDelegate(this);
    WSDevice_->Search();
  }
}

void QVTWIFIConfigController::StopSearch() {
  if (WSDevice_) WSDevice_->setSearchDelegate(nullptr);
}

void QVTWIFIConfigController::SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name,
                                           const std::string& addr, int32_t port, const std::string& deviceId,
                                           int32_t smartConnect) {
  DebugPrint("%s----%s----%d", name.c_str(), deviceId.c_str(), smartConnect);
  if (smartConnect != 1) return;
  QVTSearchDeviceModel model;
  model.DeviceType = deviceType;
  model.DeviceMac = mac;
  model.DeviceName = name;
  model.DeviceAddr = addr;
  model.port = port;
  model.DeviceID = deviceId;
  // The list belongs to the main thread: the known-test and the append run there.
  RunOnMain([this, model = std::move(model)]() mutable { Append(std::move(model)); });
}

bool QVTWIFIConfigController::KnownDID(const std::string& did) {
  for (const QVTSearchDeviceModel& m : SearchArr_) {
    if (m.DeviceID == did) return true;
  }
  // A device is known when it is already in the list or the device manager already has its ID.
  return services_.device_manager && services_.device_manager->HasDeviceID(did);
}

void QVTWIFIConfigController::Append(QVTSearchDeviceModel model) {
  if (KnownDID(model.DeviceID)) return;
  SearchArr_.push_back(std::move(model));
  // The first unknown device ends the workers and the countdown at once; answers still arriving
  // afterwards are appended and shown the same way.
  jobs_->Stop();
  CountdownTimer_.Invalidate();
  CountdownTimer_ = Timer();
  ShowResults();
}

void QVTWIFIConfigController::ShowResults() {
  // Showing and reloading together means the table is current whenever the result page appears.
  ShowPage(DeviceView_.get());
  DeviceTable_->ReloadData();
}

void QVTWIFIConfigController::StopTimers() {
  CountdownTimer_.Invalidate();
  // Each timer is replaced by an empty one after invalidation so later IsValid checks see it as
  // stopped.
  CountdownTimer_ = Timer();
  SearchTimer_.Invalidate();
  SearchTimer_ = Timer();
}

void QVTWIFIConfigController::LeaveScreen() {
  // Stops the workers and pops directly rather than calling the base LeaveScreen; the timers are
  // stopped in the destructor.
  jobs_->Stop();
  DebugPrint("back isExit == %d", 1);
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
}

void QVTWIFIConfigController::EnterBackground() {
  // Pushing the fire time far into the future pauses the countdown and search timers while in the
  // background.
  for (Timer* timer : {&CountdownTimer_, &SearchTimer_}) {
    if (timer->IsValid()) timer->SetFireTime(kDistantFuture);
  }
}

void QVTWIFIConfigController::EnterForeground() {
  for (Timer* timer : {&CountdownTimer_, &SearchTimer_}) {
    // Setting the fire time in the past makes paused timers fire right away on return, so the
    // countdown resumes where it stopped.
    if (timer->IsValid()) timer->SetFireTime(kDistantPast);
  }
}

int QVTWIFIConfigController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(SearchArr_.size());
}

std::shared_ptr<TableViewCell> QVTWIFIConfigController::CellForRow(TableView& table, IndexPath path) {
  // SearchDeviceRow builds the cell for this row from SearchArr_.
  return SearchDeviceRow(table, path, kCellIdentifier, SearchArr_);
}

double QVTWIFIConfigController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

void QVTWIFIConfigController::DidSelectRow(TableView& table, IndexPath path) {
  // The row is deselected before the bounds check, so a tap outside the list still clears the
  // highlight.
  table.DeselectRow(path, true);
  if (path.row < 0 || static_cast<size_t>(path.row) >= SearchArr_.size()) return;
  // Workers and timers stop before the model is handed on, so no search answer or tick follows the
  // choice.
  jobs_->Stop();
  StopTimers();
  const QVTSearchDeviceModel model = SearchArr_[static_cast<size_t>(path.row)];
  // Called at most once: the wizard leaves right after.
  if (ReturnModelBlock block = std::exchange(returnModelBlock_, nullptr)) block(model);
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
}

}  // namespace qvt
