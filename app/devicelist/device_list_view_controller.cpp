// The device list's screen: its views, its rows, taps and buttons.
// Device callbacks, arming, the doorbell notice and the terminal sync are in
// device_list_events.cpp.
#include "app/devicelist/device_list_view_controller.h"

#include <algorithm>

#include "app/devicelist/device_cell.h"
#include "app/devicelist/device_list_rules.h"
#include "app/devicelist/device_type_table.h"
#include "app/shell/mytoast.h"
#include "app/shell/shared_cells.h"
#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/socket_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/sound.h"
#include "platform/ui/tab_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Types whose rows are drawn beyond the warning (the others keep only
// that); the list never holds others, since the manager makes no object
// for them.
bool IsDrawnType(int32_t type) {
  switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 21:
      return true;
    default:
      return false;
  }
}

// Types with the weak-password warning (when online).
bool IsWarnedType(int32_t type) {
  return type == kDeviceCamera || type == kDeviceAlarmCamera || type == kDevicePanoramaCamera;
}

// Types whose settings button opens the camera settings menu.
bool IsCameraSettingsType(int32_t type) {
  switch (type) {
    case 0: case 3: case 4: case 5: case 7: case 21:
      return true;
    default:
      return false;
  }
}

}  // namespace

QVTDeviceListViewController::QVTDeviceListViewController(const AppServices& services, const ScreenRouter* router,
                                                         DeviceListDelegate* delegate, AppDelegateLinks links)
    : services_(services), router_(router), delegate_(delegate), links_(links) {
  // Make gives screens links_ as their delegates when theirs name no device list, so the list's
  // own delegate fills that link when the caller left it empty.
  if (!links_.device_list) links_.device_list = delegate_;
  // Built before anything else because every tap that HoldFor makes refers to *registration_.
  registration_ = std::make_unique<DevicePushRegistration>(*services_.defaults, manager(), *services_.bundle);
  RegisterSharedCellNibs();
  RegisterDeviceCellNib();
  TabBarItem& item = tab_bar_item();
  item.SetImage(ui::Image::Named("index_bottom_icon_kits"));
  item.SetSelectedImage(ui::Image::Named("index_bottom_icon_kits_over"));
  item.SetTitle(Localized("loc_Title"));

  // The terminal sync names every stored device, so it waits for the end
  // of a load (posted on the manager's control queue), or goes at once
  // when one has ended already.
  services_.notifications->AddObserver(this, std::string(AppNotification::kDeviceListLoaded),
                                       [this](const Notification&) { RunOnMain([this] { DeviceListLoaded(); }); });
  // Both this and the observer may run DeviceListLoaded; synced_ lets the terminal sync go only
  // once, and the slot taking and redraw simply repeat.
  if (manager().LoadsEnded() > 0) RunOnMain([this] { DeviceListLoaded(); });
}

QVTDeviceListViewController::~QVTDeviceListViewController() {
  // No handler runs after this; then the adapters go, dropping what they
  // queued.
  services_.notifications->RemoveObserver(this);
  StopObserving();
  CancelTimers();
  holds_.clear();
  // A sound is created only on first play, so a zero ID means there is nothing to dispose.
  if (wvr_sound_ != 0) AudioServicesDisposeSystemSoundID(wvr_sound_);
}

MainLoop& QVTDeviceListViewController::loop() const {
  return *services_.main_loop;
}

// ---------------------------------------------------------------- appearance

void QVTDeviceListViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  NotificationCenter& center = *services_.notifications;
  center.AddObserver(this, std::string(AppNotification::kEnterBackground),
                     [this](const Notification&) { RunOnMain([this] { CloseDBAlarmNoticeView(); }); });
  for (std::string_view name : {AppNotification::kAddDeviceRefresh, AppNotification::kEditDeviceRefresh,
                                AppNotification::kAddEditRefresh}) {
    center.AddObserver(this, std::string(name), [this](const Notification&) { RunOnMain([this] { RefreshView(); }); });
  }
  Observe(SystemNotification::kDidBecomeActive, [this](const Notification&) { RunOnMain([this] { RefreshView(); }); });
  // The user info is captured by value, so the deferred call still has it after the notification
  // handler returns.
  center.AddObserver(this, std::string(AppNotification::kBatteryDoorBellNotice), [this](const Notification& n) {
    RunOnMain([this, info = n.user_info] { BatteryDoorBellNotice(info); });
  });
  // One repeating poll of the arming state; the appearance methods move its fire time rather than
  // invalidating it, so the same timer serves every visit.
  AlarmIPCTimer_ = ScheduleTimer(kArmingPollInterval, true, [this] { GetAlarmIPCStatus(); });
  view()->SetBackgroundColor(Color::White());
  CreateListUI();
}

void QVTDeviceListViewController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  // A fire time in the past makes the poll run at once on each appearance, then keep its interval.
  if (AlarmIPCTimer_.IsValid()) AlarmIPCTimer_.SetFireTime(kDistantPast);
  Application::Shared().SetStatusBarHidden(false);
  // A landscape live view laid over the list meanwhile (a battery camera's
  // call answered into it, as its call screen goes) hides the bar again.
  services_.notifications->Post(AppNotification::kHideBarStatus);
  // Slots that other screens gave back meanwhile come back to the list.
  RefreshView();
  // Runs after the redraw, so a saved doorbell notice is posted once the rows and slots are
  // current.
  ReplaySavedNotice();
}

void QVTDeviceListViewController::ViewWillDisappear(bool animated) {
  QVTViewController::ViewWillDisappear(animated);
  // Pushed to the distant future, the poll pauses while the list is hidden but stays valid for the
  // next appearance.
  if (AlarmIPCTimer_.IsValid()) AlarmIPCTimer_.SetFireTime(kDistantFuture);
}

void QVTDeviceListViewController::CreateListUI() {
  View& root = *view();
  auto item = std::make_shared<NavigationItem>();
  lbTitle_ = MakeTitleLabel(Localized("loc_Title"));
  item->SetTitleView(lbTitle_);

  btnRefresh_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 50, 40));
  // RemoveRefreshUI sets the same two pictures back, so a change here must be made there too.
  btnRefresh_->SetImage(ui::Image::Named("index_top_left_Refresh_over"), ControlStates::kNormal);
  btnRefresh_->SetImage(ui::Image::Named("index_top_left_Refresh"), ControlStates::kHighlighted);
  btnRefresh_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnRefreshClick(); });
  item->SetLeftBarButtonItem(std::make_shared<BarButtonItem>(btnRefresh_));

  btnEdit_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 50, 40));
  btnEdit_->SetImage(ui::Image::Named("index_top_right_edit_over"), ControlStates::kNormal);
  btnEdit_->SetImage(ui::Image::Named("index_top_right_edit"), ControlStates::kHighlighted);
  btnEdit_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnEditClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(btnEdit_));
  navBar()->SetItems({item});

  const Rect b = root.bounds();
  // Clamped at 0 so a root view shorter than both bars gets an empty table instead of a negative
  // height.
  tblDataView_ = std::make_shared<TableView>(
      Rect(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight - kTabBarHeight)), TableViewStyle::kGrouped);
  tblDataView_->SetSeparatorStyle(TableViewCellSeparatorStyle::kSingleLine);
  tblDataView_->SetDataSource(this);
  tblDataView_->SetDelegate(this);
  // CellForRow dequeues by these identifiers and casts to these classes; a mismatch there yields a
  // blank cell.
  tblDataView_->RegisterNib(Nib::Named(QVTDeviceCell::kNibName), kDeviceCellIdentifier);
  tblDataView_->RegisterNib(Nib::Named(QVTAddDeviceCell::kNibName), kAddCellIdentifier);
  refreshControl_ = std::make_shared<RefreshControl>();
  // Pull-to-refresh asks the manager to refresh and then ends the spinner after a fixed time, not
  // when the devices answer.
  refreshControl_->AddTarget(this, ControlEvent::kValueChanged, [this] { RefreshDeviceStatus(); });
  tblDataView_->SetRefreshControl(refreshControl_);
  root.AddSubview(tblDataView_);
}

// ---------------------------------------------------------------- device slots

QVTDeviceListViewController::DeviceHold& QVTDeviceListViewController::HoldFor(const DevicePtr& device) {
  // One hold per device, found by pointer; the first request builds it with both adapters and the
  // answer listener.
  for (DeviceHold& hold : holds_) {
    if (hold.device == device) return hold;
  }
  DeviceHold hold;
  hold.device = device;
  hold.notify_tap = std::make_unique<PushRegistrationNotifyTap>(*registration_, loop(), this);
  hold.param_tap = std::make_unique<PushRegistrationParamTap>(*registration_);
  hold.notify = std::make_unique<ScreenDelegates>(loop(), device);
  // Device callbacks go through the notify adapter to the tap, which records online reports for
  // the push registration before passing them on.
  hold.notify->Direct<QVTDeviceNotify>(hold.notify_tap.get());
  hold.param = std::make_unique<ScreenDelegates>(loop(), device);
  hold.param->Direct<QVTIpcParamDelegate>(hold.param_tap.get());
  // The list reads the device's answers while its tap holds the slot and
  // no other screen listens: a settings page up over it reads its own
  // answers alone, as when it held the slot itself.
  hold.answers = device->ListenToAnswers(
      loop(), [this, param = hold.param.get(), device = std::weak_ptr<QVTDevice>(device)](const DeviceAnswer& answer) {
        const DevicePtr d = device.lock();
        if (!d || d->AnswerListenerCount() != 1 || !param->Holds()) return;
        QVTIpcParamDelegate::Catalog().Deliver(*this, answer);
      });
  holds_.push_back(std::move(hold));
  return holds_.back();
}

void QVTDeviceListViewController::TakeNotify(const DevicePtr& device) {
  if (!device) return;
  DeviceHold& hold = HoldFor(device);
  // The slot is taken only when the device has no delegate or this hold already has it, so a
  // screen that holds it keeps it.
  if (device->delegate() == nullptr || hold.notify->Holds()) hold.notify->Take();
  // Another screen holds the slot: the list leaves the device alone, its parameter slot included.
  if (!hold.notify->Holds()) return;
  TakeParam(device);
  // Online already, and its report went to nobody (or to another screen):
  // the registration runs now, or its first certificate upload waits for
  // the next reconnection.
  if (device->Status() == kStatusOnline && hold.notify_tap->ClaimMissedOnline()) {
    registration_->StatusReported(device->ID(), true);
    if (push_registration_) push_registration_(device);
  }
}

void QVTDeviceListViewController::TakeListedSlots() {
  for (const DevicePtr& device : manager().getDeviceArr()) {
    // Only types the list draws take slots; others keep only their warning.
    if (IsDrawnType(device->DeviceType())) TakeNotify(device);
  }
}

void QVTDeviceListViewController::TakeParam(const DevicePtr& device) {
  if (!device) return;
  DeviceHold& hold = HoldFor(device);
  // Same rule as the notify slot: an empty slot or one already held by the list.
  if (device->IpcParamDelegate() == nullptr || hold.param->Holds()) hold.param->Take();
}

void QVTDeviceListViewController::DropUnlisted() {
  const DeviceList listed = manager().getDeviceArr();
  // Holds of devices the manager no longer lists are destroyed, and with them their adapters and
  // answer listener.
  std::erase_if(holds_, [&](const DeviceHold& hold) {
    return std::find(listed.begin(), listed.end(), hold.device) == listed.end();
  });
}

// Rows in section 1 are manager indices; every caller treats a null device as a missing row.
DevicePtr QVTDeviceListViewController::DeviceAt(int32_t row) { return manager().DeviceAtIndex(row); }

// ---------------------------------------------------------------- table

std::string QVTDeviceListViewController::CheckingDeviceStatusWith(int32_t row) {
  const DevicePtr device = DeviceAt(row);
  if (!device) return {};
  return JudgeListStatuWith(device->Status(), device->DeviceType());
}

void QVTDeviceListViewController::RefreshView() {
  DropUnlisted();
  if (tblDataView_) tblDataView_->ReloadData();
}

void QVTDeviceListViewController::RefreshAllDevice() {
  // Other screens hear of the change through the notification before the list redraws itself.
  services_.notifications->Post(AppNotification::kDeviceListRefresh);
  RefreshView();
}

// Section 0 is the single add row and section 1 the devices, so a device's row is its index in
// section 1.
int QVTDeviceListViewController::NumberOfSections(TableView& /*table*/) { return 2; }

int QVTDeviceListViewController::NumberOfRows(TableView& /*table*/, int section) {
  return section == 0 ? 1 : static_cast<int>(manager().DeviceCount());
}

double QVTDeviceListViewController::HeightForRow(TableView& /*table*/, IndexPath path) {
  return path.section == 0 ? kAddRowHeight : kDeviceRowHeight;
}

double QVTDeviceListViewController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 15; }

double QVTDeviceListViewController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 0.5; }

std::shared_ptr<TableViewCell> QVTDeviceListViewController::CellForRow(TableView& table, IndexPath path) {
  if (path.section == 0) {
    auto cell = std::dynamic_pointer_cast<QVTAddDeviceCell>(table.DequeueReusableCell(kAddCellIdentifier, path));
    // A blank cell is returned, never null, when the dequeued cell is not the expected class.
    if (!cell) return std::make_shared<TableViewCell>();
    cell->imgView->SetImage(ui::Image::Named("index_add"));
    cell->lblMsg->SetText(Localized("loc_AddDevice"));
    cell->RefreshBtn->SetHidden(true);
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QVTDeviceCell>(table.DequeueReusableCell(kDeviceCellIdentifier, path));
  if (!cell) return std::make_shared<TableViewCell>();
  DrawDeviceRow(*cell, path.row);
  return cell;
}

void QVTDeviceListViewController::DrawDeviceRow(QVTDeviceCell& cell, int32_t row) {
  // A reused cell starts empty, so nothing of the device it showed before
  // stays (its type icon, snapshot, buttons or their actions).
  for (Button* b : {cell.lbAlarmIPCBtn.get(), cell.lbPartsManBtn.get(), cell.lbSetBtn.get(), cell.lbUserBtn.get()}) {
    // Removing the targets drops the closures of the row this cell showed before, whose tags would
    // open another device.
    b->RemoveTarget(this);
    b->SetSelected(false);
  }
  cell.lbUserBtn->SetHidden(true);
  cell.lbAlarmIPCBtn->SetHidden(true);
  cell.lbPartsManBtn->SetHidden(true);
  cell.passwordToast->SetHidden(true);
  cell.passwordToast->SetText("");
  cell.imgDeviceType->SetImage(ui::Image());
  cell.imgSnapshot->SetImage(ui::Image());
  cell.lbDeviceName->SetText("");
  cell.lbStatus->SetText("");
  cell.SetAccessoryType(TableViewCellAccessory::kNone);

  const DevicePtr device = DeviceAt(row);
  if (!device) return;
  const int32_t type = device->DeviceType();
  const int32_t status = device->Status();

  // The weak-password warning.
  if (IsWarnedType(type) && status == kStatusOnline) {
    const WeakCredentials weak = CheckCredentials(device->Username(), device->Password());
    if (weak != WeakCredentials::kNone) {
      // The cell lays the warning button in the arm button's place when
      // both that and the accessories button are hidden.
      cell.lbUserBtn->SetBackgroundImage(ui::Image::Named("!-01"));
      cell.lbUserBtn->SetHidden(false);
      cell.passwordToast->SetHidden(false);
      cell.passwordToast->SetText(Localized(WeakWarningKey(weak)));
      // This button's tag is the row, while the arm button's tag is the device ID.
      cell.lbUserBtn->SetTag(row);
      cell.lbUserBtn->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { ShowAlert(b.tag()); });
    }
  }
  if (!IsDrawnType(type)) return;

  // Drawing a row takes the device's slots, so a device the list shows is one it hears from when
  // the slot is free.
  TakeNotify(device);

  // Type icon: battery devices that are not online show theirs in grey;
  // types without a row in the type table show none.
  std::optional<std::string_view> icon = DeviceTypeTable::Icon(type);
  // These two overrides replace the table icon when the battery device is not online.
  if (type == kDeviceBatteryDoorbell && status != kStatusOnline) icon = "index_doorbell_grey";
  if (type == kDeviceBatteryCamera && status != kStatusOnline) icon = "index_icon_bat_gray";
  if (icon) cell.imgDeviceType->SetImage(ui::Image::Named(*icon));

  cell.lbDeviceName->SetText(device->DeviceName());

  // A stored snapshot wins; without one, WVRs and smart switches get their own pictures and every
  // other type a placeholder.
  if (const auto snapshot = device->Snapshot()) {
    cell.imgSnapshot->SetImage(ui::Image::FromPixels(*snapshot));
  } else if (type == kDeviceWVR) {
    cell.imgSnapshot->SetImage(ui::Image::Named("index_wvr_icon"));
  } else if (type == kDeviceSmartSwitch) {
    cell.imgSnapshot->SetImage(ui::Image::Named("index_switch_icon"));
  } else {
    cell.imgSnapshot->SetImage(ui::Image::Named("index_noicon"));
  }

  cell.lbStatus->SetText(JudgeListStatuWith(status, type));

  // Arm and disarm: alarm cameras and WVRs that are online.
  if ((type == kDeviceWVR || type == kDeviceAlarmCamera) && status == kStatusOnline) {
    Button& arm = *cell.lbAlarmIPCBtn;
    arm.SetHidden(false);
    // AlarmBtnClick looks the device up by ID, not by row, so the tag holds the ID.
    arm.SetTag(device->ID());
    arm.SetBackgroundImage(ui::Image::Named("主界面撤防"), ControlStates::kNormal);
    arm.SetBackgroundImage(ui::Image::Named("主界面布防"), ControlStates::kSelected);
    arm.AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) {
      if (auto* button = dynamic_cast<Button*>(&b)) AlarmBtnClick(*button);
    });
    // The selected state mirrors the device's stored arming, and selecting switches to the second
    // picture.
    arm.SetSelected(device->ArmingStatus());
  }

  // Battery level: the same button as an indicator of its own.
  if (IsBatteryDeviceType(type)) {
    // Battery devices reuse the arm button's place; clearing the selected picture keeps a tap from
    // showing an arming picture.
    Button& level = *cell.lbAlarmIPCBtn;
    level.SetHidden(false);
    level.SetBackgroundImage(ui::Image(), ControlStates::kSelected);
    // Example: Charge 65 shows "dl3"; a Charge with no picture leaves the normal background
    // untouched.
    if (const auto picture = ChargeImage(device->Charge())) {
      level.SetBackgroundImage(ui::Image::Named(*picture), ControlStates::kNormal);
    }
  }

  // Accessories: alarm cameras and WVRs that are online.
  if ((type == kDeviceWVR || type == kDeviceAlarmCamera) && status == kStatusOnline) {
    Button& parts = *cell.lbPartsManBtn;
    parts.SetHidden(false);
    // Tagged with the row, which PartsManagementClick resolves through DeviceAt.
    parts.SetTag(row);
    parts.SetBackgroundImage(ui::Image::Named("配件管理"));
    parts.AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { PartsManagementClick(b.tag()); });
  }

  Button& settings = *cell.lbSetBtn;
  settings.SetBackgroundImage(ui::Image::Named("index_setting"));
  settings.SetTag(row);
  settings.AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { btnSetting(b.tag()); });
  // The cell places its buttons by which ones are hidden, so it lays out again after every change
  // above.
  cell.SetNeedsLayout();
}

// ---------------------------------------------------------------- taps

void QVTDeviceListViewController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (path.section == 0) {
    // With DeviceCount equal to kMostDevices a toast shows and no add screen opens.
    if (manager().DeviceCount() >= kMostDevices) {
      mytoast::showWithText(Localized("loc_Most"));
      return;
    }
    Push(ScreenRole::kAddDevice, {});
    return;
  }
  TapDevice(path.row);
}

void QVTDeviceListViewController::TapDevice(int32_t row) {
  const DevicePtr device = DeviceAt(row);
  if (!device) return;
  const int32_t type = device->DeviceType();
  const int32_t status = device->Status();
  // An online device with an empty password gets the alert first, whatever its type.
  if (device->Password().empty() && status == kStatusOnline) {
    ShowAlertEmptyPassword(row);
    return;
  }
  switch (type) {
    case kDeviceCamera:
    case kDeviceWVR:
    case kDeviceAlarmCamera:
    case kDeviceBulletCamera:
    case kDeviceOtherCamera:
      if (status == kStatusOnline) {
        if (delegate_) delegate_->OpenNewPlayViewWith(row, false);
      } else if (status == kStatusWrongPassword) {
        ScreenArgs args;
        args.index = row;
        args.device_id = device->ID();
        args.device_type = type;
        args.edit = true;
        Push(ScreenRole::kAddDevice, std::move(args));
      } else if (!device->isModify()) {
        // A device whose login just changed is restarted by the manager.
        StatusToastAndRestart(row, device);
      }
      return;
    case kDeviceSmartSwitch: {
      ScreenArgs args;
      args.index = row;
      Push(ScreenRole::kSmartPlug, std::move(args));
      return;
    }
    case kDeviceBatteryCamera:
    case kDeviceBatteryDoorbell:
      if (status == kStatusOnline) {
        if (type == kDeviceBatteryCamera) {
          if (delegate_) delegate_->OpenNewPlayViewWith(row, false);
          return;
        }
        ScreenArgs args;
        args.index = row;
        // The device is marked playing only when the live view was really pushed;
        // BatteryDoorBellNotice skips calls for a playing device.
        if (Push(ScreenRole::kBatteryDoorbellLiveView, std::move(args))) {
          device->setIsPlaying(1);
          PlayingDBIndex_ = row;
        }
      } else if (status != kStatusConnecting && status != kStatusCheckingLogin) {
        Wake(row, device);
      }
      return;
    case kDevicePanoramaCamera:
      if (status == kStatusOnline) {
        ScreenArgs args;
        args.index = row;
        Push(ScreenRole::kPanoramaLiveView, std::move(args));
      } else {
        StatusToastAndRestart(row, device);
      }
      return;
    default:
      return;  // the wired doorbell and unknown types: nothing
  }
}

void QVTDeviceListViewController::StatusToastAndRestart(int32_t row, const DevicePtr& /*device*/) {
  // The reason is read before the refresh, which may change the status.
  ShowReason(row);
  manager().RefreshDevice(row);
}

void QVTDeviceListViewController::ShowReason(int32_t row) {
  // The toast says why the tap opened nothing, so its text is the status at
  // the tap: the restart that follows may report "connecting" before the
  // loop's next pass, where the toast shows without waiting.
  RunOnMain([text = CheckingDeviceStatusWith(row)] { mytoast::showWithText(text); });
}

void QVTDeviceListViewController::Wake(int32_t row, const DevicePtr& device) {
  manager().WakeUpBattery(row);
  // Marked connecting with a fresh count: UpdateNotify counts offline reports against kWakeRetries
  // and restarts the device while isWaking holds.
  device->setStatus(kStatusConnecting);
  device->setWakeCount(0);
  device->setIsWaking(true);
  RefreshView();
}

// ---------------------------------------------------------------- buttons

void QVTDeviceListViewController::btnSetting(int32_t row) {
  const DevicePtr device = DeviceAt(row);
  if (!device) return;
  // Checks go in this order: an empty password on an online device shows the alert, a device
  // without Auth gets a toast, then the type picks the menu.
  if (device->Password().empty() && device->Status() == kStatusOnline) {
    ShowAlert(row);
    return;
  }
  if (!device->Auth()) {
    mytoast::showWithText(Localized("loc_NOAuth"));
    return;
  }
  const int32_t type = device->DeviceType();
  ScreenArgs args;
  args.index = row;
  if (IsCameraSettingsType(type)) {
    // Only the camera settings menu is told the device type; the other menus get just the row.
    args.device_type = type;
    Push(ScreenRole::kCameraSettings, std::move(args));
  } else if (IsBatteryDeviceType(type)) {
    // The menu keeps the sleeping device awake itself, from its load until
    // it goes: a hold taken here as well would never be ended.
    Push(ScreenRole::kBatteryDeviceSettings, std::move(args));
  } else if (type == kDeviceWVR) {
    Push(ScreenRole::kWVRSettings, std::move(args));
  }
}

void QVTDeviceListViewController::PartsManagementClick(int32_t row) {
  const DevicePtr device = DeviceAt(row);
  if (!device) return;
  ScreenArgs args;
  args.index = row;
  // Types other than WVR and alarm camera open nothing here.
  if (device->DeviceType() == kDeviceWVR) {
    Push(ScreenRole::kWVRAccessories, std::move(args));
  } else if (device->DeviceType() == kDeviceAlarmCamera) {
    Push(ScreenRole::kSmartAlarm, std::move(args));
  }
}

void QVTDeviceListViewController::btnEditClick() { Push(ScreenRole::kDeviceManagement, {}); }

void QVTDeviceListViewController::btnRefreshClick() {
  // Taps are ignored until RemoveRefreshUI runs after kRefreshButtonTime.
  if (isRefreshing_) return;
  isRefreshing_ = true;
  manager().RefreshAllDevice();
  Activity_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhite);
  const Rect b = btnRefresh_->bounds();
  Activity_->SetCenter(b.Center());
  btnRefresh_->AddSubview(Activity_);
  Activity_->StartAnimating();
  // Both pictures are cleared so the spinner shows alone on the button.
  btnRefresh_->SetImage(ui::Image(), ControlStates::kNormal);
  btnRefresh_->SetImage(ui::Image(), ControlStates::kHighlighted);
  PerformAfter(kRefreshButtonTime, [this] { RemoveRefreshUI(); });
}

void QVTDeviceListViewController::RemoveRefreshUI() {
  // Clears the guard first, so the next tap is accepted even if no spinner is present.
  isRefreshing_ = false;
  if (Activity_) {
    Activity_->StopAnimating();
    Activity_->RemoveFromSuperview();
    Activity_.reset();
  }
  btnRefresh_->SetImage(ui::Image::Named("index_top_left_Refresh_over"), ControlStates::kNormal);
  btnRefresh_->SetImage(ui::Image::Named("index_top_left_Refresh"), ControlStates::kHighlighted);
}

void QVTDeviceListViewController::RefreshDeviceStatus() {
  manager().RefreshAllDevice();
  // The spinner ends on a timer whether or not any device has answered.
  PerformAfter(kPullRefreshTime, [this] { StopHeadRefresh(); });
}

void QVTDeviceListViewController::StopHeadRefresh() {
  if (refreshControl_) refreshControl_->EndRefreshing();
}

// ---------------------------------------------------------------- alerts

void QVTDeviceListViewController::ShowAlert(int32_t row) {
  // Stored before the device lookup; ClickedButtonAtIndex opens the user settings screen for this
  // row.
  SeletIndex_ = row;
  const DevicePtr device = DeviceAt(row);
  if (!device) return;
  WeakCredentials weak = CheckCredentials(device->Username(), device->Password());
  // Only a device with a warning has this button; its settings button
  // takes this road for an empty password.
  if (weak == WeakCredentials::kNone) weak = WeakCredentials::kAdminUser;
  auto alert = std::make_shared<AlertView>("", Localized(WeakAlertKey(weak)), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  // The tag lets ClickedButtonAtIndex tell these password alerts from any other alert this
  // controller gets.
  alert->SetTag(kPasswordAlertTag);
  alert->Show();
}

void QVTDeviceListViewController::ShowAlertEmptyPassword(int32_t row) {
  SeletIndex_ = row;
  auto alert = std::make_shared<AlertView>("", Localized("loc_current_device_empty_password"), this,
                                           Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->SetTag(kPasswordAlertTag);
  alert->Show();
}

void QVTDeviceListViewController::ClickedButtonAtIndex(AlertView& alert, int index) {
  // Any other alert or button index does nothing; button index 1 opens the user settings screen
  // for the row in SeletIndex_.
  if (alert.tag() != kPasswordAlertTag || index != 1) return;
  ScreenArgs args;
  args.index = SeletIndex_;
  Push(ScreenRole::kUserSettings, std::move(args));
}

// ---------------------------------------------------------------- other folders' screens

std::shared_ptr<ViewController> QVTDeviceListViewController::Make(ScreenRole role, ScreenArgs args) const {
  if (!router_) return nullptr;
  // Args that already name a device list keep their delegates; BatteryDoorBellNotice fills them
  // itself for that reason.
  if (!args.delegates.device_list) args.delegates = links_;
  // A role whose screen isn't built yields null, which Push and the doorbell call treat as nothing
  // to open.
  auto screen = router_->MakeIfBuilt(role, std::move(args));
  if (!screen) DebugPrint("device list: %s is not built; nothing opens", RoleInfo(role).name);
  return screen;
}

bool QVTDeviceListViewController::Push(ScreenRole role, ScreenArgs args) {
  auto screen = Make(role, std::move(args));
  if (!screen) return false;
  NavigationController* nav = navigation_controller();
  // Without a navigation controller the screen is dropped and false is returned, so callers such
  // as TapDevice leave device state unchanged.
  if (!nav) return false;
  nav->PushViewController(std::move(screen), true);
  return true;
}

}  // namespace qvt
