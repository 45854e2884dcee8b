/*
 * Runs a one-key setup screen with three layers in one view: an input page for the network name
 * and password, a countdown page, and beneath them a table of found devices. BeginConfiguration
 * plays the name and password as sound through play_sound_, starts a SmartConnectionRun that sends
 * after kSmartConnectDelay, saves the network and starts a one-second countdown from
 * kCountdownStart. SonicCountDown starts the repeating LAN search once the count reaches
 * kSearchFrom and closes the countdown at zero. Search answers are moved to the main thread,
 * filtered by Accepts and appended, and picking a row hands the model to the delegate and leaves.
 * Going to the background or leaving while searching goes back to the input page.
 */
#include "app/devicelist/sonic_connection_controller.h"

#include <algorithm>

#include "app/devicelist/device_type_table.h"
#include "base/log.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

std::shared_ptr<Label> SonicTextLabel(const std::string& text, Rect frame, const Font& font) {
  auto label = std::make_shared<Label>(frame);
  label->SetText(text);
  label->SetFont(font);
  return label;
}

}  // namespace

// Nothing is built here; views, the sound engine and the searcher appear in ViewDidLoad,
// BeginConfiguration or StartSearch.
QVTSonicConnectionController::QVTSonicConnectionController(const AppServices& services) : services_(services) {}

QVTSonicConnectionController::~QVTSonicConnectionController() {
  // Detaching the search delegate first keeps answers that arrive later from reaching this object
  // while it is being destroyed.
  StopSearch();
  CountdownTimer_.Invalidate();
  SearchTimer_.Invalidate();
  NotificationCenter::Default().RemoveObserver(this);
  CancelTimers();
  // The sender runs until here.
  smart_.reset();
}

// Builds the table first and the input and countdown pages after it, so both pages lie above the
// table at the same frame and hide it while shown.
void QVTSonicConnectionController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  NotificationCenter::Default().AddObserver(
      this, std::string(SystemNotification::kDidEnterBackground), [this](const Notification&) {
        RunOnMain([this] {
          ReturnToInput();
          DeviceArray_.clear();
          SonicTable_->ReloadData();
        });
      });
  // The default engine is built only when setPlaySound was not called before the view loaded.
  if (!play_sound_) {
    if (services_.make_voice_player) Sender_ = services_.make_voice_player();
    if (Sender_) InstallWizardTones(*Sender_);
    // The lambda holds its own shared reference to the player; it returns -1 without playing when
    // there is no player or when WizardEngines::SoundFits rejects the name and password.
    play_sound_ = [player = Sender_](const std::string& ssid, const std::string& pwd) {
      if (!player || !WizardEngines::SoundFits(ssid, pwd)) return -1;
      return player->playSSIDWiFi(ssid, pwd, 1, 1000);
    };
  }
  view()->SetBackgroundColor(Color::White());
  std::shared_ptr<NavigationItem> item = ShowBar("loc_OneKeyWIFIConfiguration", kWideBarTitle);
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
  if (lbTitle_) lbTitle_->SetAdjustsFontSizeToFitWidth(true);

  const Rect b = view()->bounds();
  SonicTable_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight), TableViewStyle::kPlain);
  SonicTable_->SetDataSource(this);
  SonicTable_->SetDelegate(this);
  // A zero-height footer view keeps the table from drawing separator lines below the last row.
  SonicTable_->SetTableFooterView(std::make_shared<View>(Rect(0, 0, b.width(), 0)));
  refresh_ = std::make_shared<RefreshControl>();
  // Pulling the table starts one search at once and ends the spinner after one second, whether or
  // not any device has answered.
  refresh_->AddTarget(this, ControlEvent::kValueChanged, [this] {
    StartSearch();
    ScheduleTimer(std::chrono::seconds(1), false, [this] { refresh_->EndRefreshing(); });
  });
  SonicTable_->SetRefreshControl(refresh_);
  view()->AddSubview(SonicTable_);
  CreateInputUI();
  CreateCountdownUI();
}

void QVTSonicConnectionController::CreateInputUI() {
  const Rect b = view()->bounds();
  InputView_ = std::make_shared<View>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight));
  InputView_->SetBackgroundColor(Color::White());
  view()->AddSubview(InputView_);
  const double w = b.width();
  // The name comes from the phone's current network; without that service, or with no network, the
  // field starts empty.
  const std::string name = services_.current_wifi_name ? services_.current_wifi_name() : std::string();
  InputView_->AddSubview(SonicTextLabel(Localized("loc_NetworkName"), Rect(20, 30, w - 40, 24), Font::System(16)));
  NameField_ = std::make_shared<TextField>(Rect(20, 58, w - 40, 40));
  NameField_->SetTag(kNameTag);
  NameField_->SetBorderStyle(TextBorderStyle::kRoundedRect);
  NameField_->SetText(name);
  NameField_->SetDelegate(this);
  InputView_->AddSubview(NameField_);
  InputView_->AddSubview(SonicTextLabel("WIFI " + Localized("loc_PassWord"), Rect(20, 110, w - 40, 24), Font::System(16)));
  PwdField_ = std::make_shared<TextField>(Rect(20, 138, w - 40, 40));
  PwdField_->SetTag(kPasswordTag);
  PwdField_->SetBorderStyle(TextBorderStyle::kRoundedRect);
  PwdField_->SetSecureTextEntry(true);
  PwdField_->SetKeyboardType(KeyboardType::kAsciiCapable);
  PwdField_->SetAutocorrection(false);
  PwdField_->SetDelegate(this);
  // The saved list read here is also what BeginConfiguration later uses to choose between
  // ModifyWiFi and InsertWiFi.
  if (services_.device_manager) services_.device_manager->GetWiFi(WiFiArray_);
  // The first saved entry whose SSID matches the current network fills the password; with an empty
  // name no lookup runs.
  if (!name.empty()) {
    for (const SavedWiFi& saved : WiFiArray_) {
      if (saved.SSID == name) {
        PwdField_->SetText(saved.PWD);
        break;
      }
    }
  }
  InputView_->AddSubview(PwdField_);
  InputView_->AddSubview(SonicTextLabel(Localized("loc_ShowPassword"), Rect(20, 195, w - 110, 31), Font::System(16)));
  ShowSwitch_ = std::make_shared<Switch>(Rect(w - 71, 195, 51, 31));
  // The switch shows the password when on, so secure entry is its inverse.
  ShowSwitch_->AddTarget(this, ControlEvent::kValueChanged, [this] { PwdField_->SetSecureTextEntry(!ShowSwitch_->on()); });
  InputView_->AddSubview(ShowSwitch_);
  auto start = std::make_shared<Button>(ButtonType::kCustom, Rect(20, 250, w - 40, 44));
  start->SetBackgroundImage(ui::Image::Named("1_摄像机-2 切图"));
  start->SetTitle(Localized("loc_StartConfiguration"));
  start->SetTitleColor(Color::White());
  start->AddTarget(this, ControlEvent::kTouchUpInside, [this] { BeginConfiguration(); });
  InputView_->AddSubview(start);
  auto tap = std::make_shared<TapGestureRecognizer>();
  // Leaving touches to the views lets the start button and the fields still receive taps while any
  // tap also closes the keyboard.
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    if (g.state() == kGestureRecognized) view()->EndEditing(true);
  });
  view()->AddGestureRecognizer(tap);
}

void QVTSonicConnectionController::CreateCountdownUI() {
  const Rect b = view()->bounds();
  CountdownView_ = std::make_shared<View>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight));
  CountdownView_->SetBackgroundColor(Color::White());
  CountdownView_->SetHidden(true);
  view()->AddSubview(CountdownView_);
  auto wave = std::make_shared<ImageView>(Rect((b.width() - 200) / 2, 60, 200, 120));
  std::vector<ui::Image> frames = ui::Image::NamedFrames("声波连接_%02d", 0, 8);
  if (!frames.empty()) wave->SetImage(frames.front());
  wave->SetAnimationImages(std::move(frames));
  wave->SetAnimationDuration(std::chrono::seconds(4));
  wave->SetAnimationRepeatCount(0);
  wave->StartAnimating();
  CountdownView_->AddSubview(wave);
  CountdownLabel_ = std::make_shared<Label>(Rect(0, 210, b.width(), 40));
  CountdownLabel_->SetTextAlignment(TextAlignment::kCenter);
  CountdownView_->AddSubview(CountdownLabel_);
}

// At kCountdownStart a fixed localized text is shown, otherwise the localized prefix followed by
// the count.
void QVTSonicConnectionController::ShowCountdownText() {
  const std::string number = std::to_string(CountNub_);
  const std::string text = CountNub_ == kCountdownStart ? Localized("loc_SonicCountDown15")
                                                        : Localized("loc_SonicCountDown") + number;
  AttributedText styled(text);
  styled.SetFont(0, text.size(), Font::BoldSystem(18)).SetColor(0, text.size(), Color::White(0.4));
  // Only the last occurrence of the number is enlarged and coloured, so digits inside the prefix
  // stay plain; for a count of 12 the trailing "12" becomes bold 30 in the accent colour while the
  // rest stays bold 18 and faded, and when the number does not occur in the text no part is
  // enlarged.
  if (const size_t at = text.rfind(number); at != std::string::npos) {
    styled.SetFont(at, number.size(), Font::BoldSystem(30)).SetColor(at, number.size(), Color::RGB(30, 144, 134));
  }
  CountdownLabel_->SetAttributedText(std::move(styled));
}

void QVTSonicConnectionController::BeginConfiguration() {
  // A second tap while a run is active is ignored; isSearching_ is cleared only by ReturnToInput.
  if (isSearching_) return;
  const std::string name = NameField_->text();
  const std::string password = PwdField_->text();
  // An empty name only shows an alert; nothing is started and the input page stays.
  if (name.empty()) {
    auto alert = std::make_shared<AlertView>("", "SSID" + Localized("loc_CanNotBeEmpty"), nullptr, Localized("loc_Determine"));
    alert->Show();
    return;
  }
  InputView_->SetHidden(true);
  CountdownView_->SetHidden(false);
  if (lbTitle_) lbTitle_->SetText(Localized("loc_AcousticConfigurating"));
  CountNub_ = kCountdownStart;
  ShowCountdownText();
  // Any earlier countdown timer is invalidated before the new one is scheduled, so two never tick
  // at once.
  CountdownTimer_.Invalidate();
  CountdownTimer_ = ScheduleTimer(std::chrono::seconds(1), true, [this] { SonicCountDown(); });
  // The sound gets the trimmed name and password, while the smart sender and the saved network
  // below get them as typed.
  if (play_sound_) play_sound_(TrimWhitespace(name), TrimWhitespace(password));
  isSearching_ = true;
  DeviceArray_.clear();
  SonicTable_->ReloadData();
  view()->EndEditing(true);
  // The searcher is made here only if none exists; ReturnToInput drops it, so each run after a
  // return gets a fresh one.
  if (!SearchDevice_) {
    SearchDevice_ = services_.make_lan_search ? services_.make_lan_search() : std::make_unique<QVTSearchDevice>();
  }
  // A second start ends the earlier sender before the new one is made.
  smart_.reset();
  // Defaults are the services' sink and clock; options from setSmartOptions replace them as a
  // whole, not field by field.
  VezudOptions options;
  options.sink = services_.datagram_sink;
  options.clock = services_.clock;
  if (smart_options_) options = *smart_options_;
  // The run's own clock is the services' clock when one is given and the default clock otherwise,
  // independent of the options.
  smart_ = std::make_unique<SmartConnectionRun>(services_.clock ? *services_.clock : DefaultClock(), options);
  smart_->StartAfter(name, password, kSmartConnectDelay);
  // Whether the network counts as saved is judged against the list read when the input page was
  // built, not against anything stored since.
  const bool saved = std::any_of(WiFiArray_.begin(), WiFiArray_.end(), [&](const SavedWiFi& s) { return s.SSID == name; });
  if (services_.device_manager) {
    if (saved) {
      services_.device_manager->ModifyWiFi(name, password);
    } else {
      services_.device_manager->InsertWiFi(name, password);
    }
  }
}

// Each tick lowers the count by one; from 15 the search timer starts on the fifth tick, when the
// count reaches 10.
void QVTSonicConnectionController::SonicCountDown() {
  --CountNub_;
  ShowCountdownText();
  // The validity check makes sure the repeating search timer is created only once per run; it
  // keeps running after the countdown closes, until ReturnToInput or a row is picked.
  if (CountNub_ == kSearchFrom && !SearchTimer_.IsValid()) {
    SearchTimer_ = ScheduleTimer(kSearchInterval, true, [this] { StartSearch(); });
  }
  // At zero the countdown page is hidden, leaving the table with whatever has been found.
  if (CountNub_ <= 0) CloseCountdown();
}

void QVTSonicConnectionController::CloseCountdown() {
  CountdownTimer_.Invalidate();
  // Replacing the timer with an empty one is what Append relies on to tell that the countdown has
  // already closed.
  CountdownTimer_ = Timer();
  CountdownView_->SetHidden(true);
}

void QVTSonicConnectionController::StartSearch() {
  DebugPrint("----StartSearch----");
  // The delegate is set again on each search because StopSearch clears it.
  if (!SearchDevice_) SearchDevice_ = services_.make_lan_search ? services_.make_lan_search() : std::make_unique<QVTSearchDevice>();
  SearchDevice_->setSearchDelegate(this);
  SearchDevice_->Search();
}

void QVTSonicConnectionController::StopSearch() {
  // The searcher itself is kept; only its answers stop reaching this controller.
  if (SearchDevice_) SearchDevice_->setSearchDelegate(nullptr);
}

// Tears a run down in order: countdown page hidden and timer stopped, repeating search stopped,
// answers detached, input page shown again and the title reset, then the searcher dropped; smart_
// is left as it is.
void QVTSonicConnectionController::ReturnToInput() {
  CloseCountdown();
  SearchTimer_.Invalidate();
  SearchTimer_ = Timer();
  StopSearch();
  InputView_->SetHidden(false);
  isSearching_ = false;
  if (lbTitle_) lbTitle_->SetText(Localized("loc_OneKeyWIFIConfiguration"));
  SearchDevice_.reset();
}

void QVTSonicConnectionController::LeaveScreen() {
  // While a run is active, going back returns to the input page instead of leaving the screen.
  if (isSearching_) {
    ReturnToInput();
    return;
  }
  QVTViewController::LeaveScreen();
}

void QVTSonicConnectionController::SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name,
                                                const std::string& addr, int32_t port, const std::string& deviceId,
                                                int32_t smartConnect) {
  // Only answers that report smartConnect equal to 1 are kept; all others are dropped here.
  if (smartConnect != 1) return;
  QVTSearchDeviceModel model{deviceType, mac, name, addr, port, deviceId};
  // The list belongs to the main thread.
  RunOnMain([this, model = std::move(model)]() mutable { Append(std::move(model)); });
}

bool QVTSonicConnectionController::Accepts(const QVTSearchDeviceModel& model) {
  for (const QVTSearchDeviceModel& m : DeviceArray_) {
    if (m.DeviceID == model.DeviceID) return false;
  }
  // A device is new when its ID is neither in the list nor already known to the device manager;
  // without a manager only the list is checked.
  return !services_.device_manager || !services_.device_manager->HasDeviceID(model.DeviceID);
}

void QVTSonicConnectionController::Append(QVTSearchDeviceModel model) {
  if (!Accepts(model)) return;
  DeviceArray_.push_back(std::move(model));
  // The first accepted device closes the countdown early so the table shows at once; later ones
  // only reload it.
  if (CountdownTimer_.IsValid()) CloseCountdown();
  SonicTable_->ReloadData();
}

int QVTSonicConnectionController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(DeviceArray_.size());
}

std::shared_ptr<TableViewCell> QVTSonicConnectionController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, kCellIdentifier);
  // A row outside the list returns the cell as dequeued, without filling it.
  if (path.row < 0 || static_cast<size_t>(path.row) >= DeviceArray_.size()) return cell;
  const QVTSearchDeviceModel& model = DeviceArray_[static_cast<size_t>(path.row)];
  const auto icon = DeviceTypeTable::Icon(model.DeviceType);
  // Device types with no icon in the table get an empty image, so a reused cell does not keep an
  // older icon.
  cell->image_view().SetImage(icon ? ui::Image::Named(*icon) : ui::Image());
  cell->text_label().SetFont(Font::System(17));
  cell->text_label().SetText(model.DeviceName);
  cell->detail_text_label().SetText(model.DeviceID);
  return cell;
}

void QVTSonicConnectionController::DidSelectRow(TableView& /*table*/, IndexPath path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= DeviceArray_.size()) return;
  // Picking a device ends the repeating search before the model is passed on.
  SearchTimer_.Invalidate();
  SearchTimer_ = Timer();
  // The model is copied out of the list so the delegate call cannot be affected by changes to
  // DeviceArray_.
  const QVTSearchDeviceModel model = DeviceArray_[static_cast<size_t>(path.row)];
  if (QVTSonicConnectionDelegate* d = delegate_.get()) d->PassSonicModel(model);
  // Calls the base LeaveScreen directly, so this override does not send the user back to the input
  // page even while isSearching_ is set.
  QVTViewController::LeaveScreen();
}

// Return only hides the keyboard; it never starts the configuration.
bool QVTSonicConnectionController::ShouldReturn(TextField& field) {
  field.ResignFirstResponder();
  return true;
}

}  // namespace qvt
