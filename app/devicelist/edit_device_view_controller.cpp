/*
 * Runs the device management screen and its row cell. The cell comes from a nib recipe registered
 * once, and each row reads the device at its index straight from the device manager, so the row
 * count follows the manager. A delete tap stores the device's id and asks for confirmation. The
 * confirm button undoes the push registration and covers the list with a spinner; kDeleteTime
 * later, on the main loop, it tells the push server and removes the device. Until then isDeleting_
 * blocks a second confirm and leaving the screen. Refresh notifications only reload the table.
 */
#include "app/devicelist/edit_device_view_controller.h"

#include <algorithm>
#include <mutex>

#include "app/devicelist/add_device_view_controller.h"
#include "app/devicelist/device_push_registration.h"
#include "app/devicelist/device_type_table.h"
#include "app/shell/push_client.h"
#include "app/shell/theme.h"
#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/socket_manager.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/nib.h"
#include "platform/ui/text.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/wvr/nas_command.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Row layout: the texts start at x 96 and end kTextGap before the buttons at x 250, and the two
// 28-high buttons sit at y 5 and y 37 of the 70-high row.
constexpr double kButtonWidth = 60;
constexpr double kButtonHeight = 28;
constexpr double kEditTextLeft = 96;
constexpr double kButtonLeft = 250;
constexpr double kTextGap = 6;  // between the texts and the buttons

// Types whose stored deletion the app delegate's deferred job can finish.
bool LeavesPendingDeletion(int32_t type) {
  return type == kDeviceCamera || type == kDeviceAlarmCamera || type == kDeviceWiredDoorbell ||
         type == kDeviceBulletCamera || type == 7 || type == kDeviceBatteryCamera || type == kDeviceWVR ||
         type == kDeviceSmartSwitch;
}

// Online devices told to stop pushing by the camera client's command. The
// panorama camera is among them: it was registered like every camera and
// would otherwise go on pushing to the phone.
bool TakesCameraPushStop(int32_t type) {
  // The WVR and the smart switch are missing here, unlike the list above; UndoPushRegistration
  // then offers them only the recorder command, if IsRecorderKind accepts them.
  return type == kDeviceCamera || type == kDeviceAlarmCamera || type == kDeviceWiredDoorbell ||
         type == kDeviceBulletCamera || type == 7 || type == kDeviceBatteryCamera || type == kDevicePanoramaCamera;
}

bool IsListedType(int32_t type) {
  // Accepts codes from camera to battery doorbell except 6, plus the panorama camera. Any other
  // code gets a blank row with only the delete button.
  return (type >= kDeviceCamera && type <= kDeviceBatteryDoorbell && type != 6) || type == kDevicePanoramaCamera;
}

// Labels have a clear background, so the cell's own colour shows behind the text.
std::shared_ptr<Label> EditRowLabel(Rect frame, Font font, Color color) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(font);
  label->SetTextColor(color);
  label->SetBackgroundColor(Color::Clear());
  return label;
}

void EditDeviceCellRecipe(NibBuilder& nib) {
  // The root cell carries kReuseIdentifier, so nib-made cells and dequeued cells match
  // CellForRow's lookup.
  auto cell = nib.Root(std::make_shared<QVTEditDeviceCell>(TableViewCellStyle::kDefault,
                                                           QVTEditDeviceCell::kReuseIdentifier));
  cell->SetFrame({0, 0, 320, QVTEditDeviceCell::kRowHeight});
  View* content = cell->content_view();
  auto& snapshot =
      nib.Outlet("DeviceImage", cell->DeviceImage, std::make_shared<ImageView>(Rect(8, 5, 80, 60)), content);
  snapshot.SetContentMode(ContentMode::kScaleAspectFill);
  snapshot.SetClipsToBounds(true);
  snapshot.SetCornerRadius(3);
  auto& type =
      nib.Outlet("TypeImage", cell->TypeImage, std::make_shared<ImageView>(Rect(kEditTextLeft, 8, 20, 20)), content);
  type.SetContentMode(ContentMode::kScaleAspectFit);
  // The texts reach the buttons; a status of two lines ("Wrong user name
  // or password") wraps below the name.
  nib.Outlet("NameLabel", cell->NameLabel,
             EditRowLabel(Rect(kEditTextLeft + 26, 6, kButtonLeft - kTextGap - kEditTextLeft - 26, 24), Font::BoldSystem(16),
                      Color::Black()),
             content);
  auto& status = nib.Outlet(
      "StatusLabel", cell->StatusLabel,
      EditRowLabel(Rect(kEditTextLeft, 34, kButtonLeft - kTextGap - kEditTextLeft, 32), Font::System(13), Color::DarkGray()),
      content);
  status.SetNumberOfLines(2);
  // Edit above delete at the right end.
  nib.Outlet("EditDeviceBtn", cell->EditDeviceBtn,
             std::make_shared<Button>(ButtonType::kCustom, Rect(kButtonLeft, 5, kButtonWidth, kButtonHeight)),
             content);
  nib.Outlet("DeleteDeviceBtn", cell->DeleteDeviceBtn,
             std::make_shared<Button>(ButtonType::kCustom, Rect(kButtonLeft, 37, kButtonWidth, kButtonHeight)),
             content);
  // Only the normal images are set here; DrawRow adds the highlighted ones on every draw.
  cell->EditDeviceBtn->SetBackgroundImage(ui::Image::Named("edit_edit"));
  cell->DeleteDeviceBtn->SetBackgroundImage(ui::Image::Named("edit_del"));
}

}  // namespace

// ---------------------------------------------------------------- the cell

void RegisterEditDeviceCellNib() {
  // call_once means the recipe is registered a single time, even though both the constructor and
  // FromNib ask for it, and even from different threads.
  static std::once_flag once;
  std::call_once(once, [] { Nib::Register(QVTEditDeviceCell::kNibName, EditDeviceCellRecipe); });
}

std::shared_ptr<QVTEditDeviceCell> QVTEditDeviceCell::FromNib() {
  RegisterEditDeviceCellNib();
  // Registers first, so a cell can be made before any screen has been constructed.
  return Nib::Named(kNibName)->InstantiateFirst<QVTEditDeviceCell>();
}

void QVTEditDeviceCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  // The outlets are set by this point, so both labels exist to shrink.
  ShrinkToFit(*NameLabel);
  ShrinkToFit(*StatusLabel);
}

// ---------------------------------------------------------------- the screen

QVTEditDeviceViewController::QVTEditDeviceViewController(const AppServices& services) : services_(services) {
  // Null services fall back to the shared manager, notification centre and defaults. Relay and
  // push stay as given and are checked for null before each use.
  if (!services_.device_manager) services_.device_manager = &QVTDeviceManager::sharedDeviceManager();
  if (!services_.notifications) services_.notifications = &NotificationCenter::Default();
  if (!services_.defaults) services_.defaults = &UserDefaults::Standard();
  RegisterEditDeviceCellNib();
}

QVTEditDeviceViewController::~QVTEditDeviceViewController() {
  // Removes the observers added in ViewDidLoad, so later refresh notifications stop calling this
  // screen.
  services_.notifications->RemoveObserver(this);
  CancelTimers();
}

std::string_view QVTEditDeviceViewController::StatusKey(int32_t status, int32_t type) {
  // Only the battery doorbell changes the words: connecting reads as waking up, and disconnected
  // as dormancy. An unlisted status gives an empty key.
  const bool doorbell = type == kDeviceBatteryDoorbell;
  switch (status) {
    case kStatusConnecting: return doorbell ? "loc_WakingUp" : "loc_DeviceStatusConnecting";
    case kStatusWrongPassword: return "loc_DeviceStatusErrUserPwd";
    case kStatusTooManyUsers: return "loc_DeviceStatusErrMaxUser";
    case kStatusBadStream: return "loc_DeviceStatusErrStreamID";
    case kStatusVideoLost: return "loc_DeviceStatusVideoLost";
    case kStatusInvalidId: return "loc_DeviceStatusInvalidID";
    case kStatusOffline: return "loc_DeviceStatusOffLine";
    case kStatusTimeout: return "loc_DeviceStatusConnectTimeout";
    case kStatusDisconnected: return doorbell ? "loc_Dormancy" : "loc_DeviceStatusDisconnect";
    case kStatusCheckingLogin: return "loc_DeviceStatusCheckAccount";
    case kStatusOnline: return "loc_DeviceStatusConnected";
    case kStatusConnectError: return "loc_DeviceStatusConnectError";
    default: return {};
  }
}

std::string QVTEditDeviceViewController::JudgeListStatuWith(int32_t status, int32_t type) {
  const std::string_view key = StatusKey(status, type);
  // An empty key gives an empty string instead of a localisation lookup, so the status label is
  // simply blank.
  return key.empty() ? std::string() : Localized(key);
}

void QVTEditDeviceViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  for (std::string_view name : {AppNotification::kAddEditRefresh, AppNotification::kDeviceListRefresh}) {
    // Both notifications only reload the table, and the reload is always moved onto the main loop,
    // whatever thread posted.
    services_.notifications->AddObserver(this, std::string(name),
                                         [this](const Notification&) { RunOnMain([this] { RefreshView(); }); });
  }
  view()->SetBackgroundColor(Color::RGB(0xEF, 0xEF, 0xF4));
  createInterface();
}

void QVTEditDeviceViewController::createInterface() {
  std::shared_ptr<NavigationItem> item = ShowBar("loc_DeviceManage", kWideBarTitle);
  auto button = MakeBarTextButton("loc_Done");
  button->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnDoneClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(button));

  View& root = *view();
  const Rect b = root.bounds();
  EditDeviceView_ = std::make_shared<TableView>(
      Rect(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight)), TableViewStyle::kGrouped);
  EditDeviceView_->SetDataSource(this);
  EditDeviceView_->SetDelegate(this);
  EditDeviceView_->RegisterNib(Nib::Named(QVTEditDeviceCell::kNibName), QVTEditDeviceCell::kReuseIdentifier);
  root.AddSubview(EditDeviceView_);
  // The bar is raised above the table, which was added after it.
  root.BringSubviewToFront(navBar().get());
}

void QVTEditDeviceViewController::RefreshView() {
  if (EditDeviceView_) EditDeviceView_->ReloadData();
}

// ---------------------------------------------------------------- the table

int QVTEditDeviceViewController::NumberOfSections(TableView& /*table*/) { return 1; }

int QVTEditDeviceViewController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(manager().DeviceCount());
}

double QVTEditDeviceViewController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) {
  return QVTEditDeviceCell::kRowHeight;
}

double QVTEditDeviceViewController::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

std::string QVTEditDeviceViewController::TitleForHeader(TableView& /*table*/, int /*section*/) {
  return Localized("loc_EditOrDeleteDevice");
}

std::shared_ptr<TableViewCell> QVTEditDeviceViewController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTEditDeviceCell>(
      table.DequeueReusableCell(QVTEditDeviceCell::kReuseIdentifier));
  // If dequeue returns nothing or a cell of another class, a fresh cell is made from the nib.
  if (!cell) cell = QVTEditDeviceCell::FromNib();
  DrawRow(*cell, path.row);
  return cell;
}

void QVTEditDeviceViewController::DrawRow(QVTEditDeviceCell& cell, int32_t row) {
  // Cells are reused, so every field is reset before the device is read. A row whose device is
  // missing or unlisted keeps only the delete button, with edit hidden and the texts and images
  // blank.
  cell.SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  cell.EditDeviceBtn->SetBackgroundImage(ui::Image::Named("edit_edit_over"), ControlStates::kHighlighted);
  cell.DeleteDeviceBtn->SetBackgroundImage(ui::Image::Named("edit_del_over"), ControlStates::kHighlighted);
  cell.EditDeviceBtn->SetTag(row);
  // Each draw first drops this screen's earlier handler; otherwise a reused cell would pile up one
  // handler per row it had shown.
  cell.EditDeviceBtn->RemoveTarget(this);
  cell.EditDeviceBtn->AddTarget(this, ControlEvent::kTouchUpInside, [this, row] { EditDeviceBtnClick(row); });

  const DevicePtr device = manager().DeviceAtIndex(row);
  // The delete button carries the store id rather than the row, so a tap deletes the device that
  // was drawn even if the order changed. The id is -1 when there is no device at the row.
  const int32_t id = device ? device->ID() : -1;
  cell.DeleteDeviceBtn->SetTag(id);
  cell.DeleteDeviceBtn->RemoveTarget(this);
  cell.DeleteDeviceBtn->AddTarget(this, ControlEvent::kTouchUpInside, [this, id] { DeleteDeviceBtnClick(id); });
  cell.NameLabel->SetText({});
  cell.StatusLabel->SetText({});
  cell.TypeImage->SetImage(ui::Image());
  cell.DeviceImage->SetImage(ui::Image());
  cell.EditDeviceBtn->SetHidden(true);
  if (!device || !IsListedType(device->DeviceType())) return;

  const int32_t type = device->DeviceType();
  const int32_t status = device->Status();
  cell.NameLabel->SetText(device->DeviceName());
  std::optional<std::string_view> icon = DeviceTypeTable::Icon(type);
  // An offline battery doorbell or battery camera gets a grey icon; every other type keeps its
  // table icon whatever its status.
  if (type == kDeviceBatteryDoorbell && status != kStatusOnline) icon = "index_doorbell_grey";
  if (type == kDeviceBatteryCamera && status != kStatusOnline) icon = "index_icon_bat_gray";
  if (icon) cell.TypeImage->SetImage(ui::Image::Named(*icon));
  cell.StatusLabel->SetText(JudgeListStatuWith(status, type));
  cell.EditDeviceBtn->SetHidden(false);
  // A stored snapshot wins. Otherwise the WVR and the smart switch have their own pictures, and
  // every other type gets the no-picture icon.
  if (const auto snapshot = device->Snapshot()) {
    cell.DeviceImage->SetImage(ui::Image::FromPixels(*snapshot));
  } else if (type == kDeviceWVR) {
    cell.DeviceImage->SetImage(ui::Image::Named("index_wvr_icon"));
  } else if (type == kDeviceSmartSwitch) {
    cell.DeviceImage->SetImage(ui::Image::Named("index_switch_icon"));
  } else {
    cell.DeviceImage->SetImage(ui::Image::Named("index_noicon"));
  }
}

// ---------------------------------------------------------------- leaving

void QVTEditDeviceViewController::LeaveScreen() {
  // While a deletion is pending, back and Done do nothing, so the delayed DeleteDevice still runs
  // on this screen.
  if (isDeleting_) return;
  // Posted before leaving, so listeners of kEditDeviceRefresh can redraw with the edits.
  services_.notifications->Post(AppNotification::kEditDeviceRefresh);
  QVTViewController::LeaveScreen();
}

void QVTEditDeviceViewController::btnDoneClick() { LeaveScreen(); }

// ---------------------------------------------------------------- edit and delete

void QVTEditDeviceViewController::EditDeviceBtnClick(int32_t row) {
  // The row is checked again because the device list may have shrunk since the button was drawn.
  if (!navigation_controller() || !manager().DeviceAtIndex(row)) return;
  navigation_controller()->PushViewController(QVTAddDeviceViewController::ForEditing(services_, row), true);
}

void QVTEditDeviceViewController::DeleteDeviceBtnClick(int32_t deviceId) {
  // The id is kept until DeleteDevice; a second delete tap before confirming replaces it.
  RecordDeviceID_ = deviceId;
  auto alert = std::make_shared<AlertView>(Localized("loc_Warn"), Localized("loc_SureDeleteDevice"), this,
                                           Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->Show();
}

void QVTEditDeviceViewController::ClickedButtonAtIndex(AlertView& /*alert*/, int index) {
  // Index 1 is the confirm button and 0 is cancel; a confirm while a deletion is pending is
  // ignored.
  if (index != 1 || isDeleting_) return;
  isDeleting_ = true;
  // If the device is already gone, the undo is skipped, but the cover and the removal still run
  // and then find nothing.
  if (const DevicePtr device = manager().GetDeviceByID(RecordDeviceID_)) {
    UndoPushRegistration(*device);
    // The battery doorbell's id is deleted on the relay only when a relay service was given.
    if (device->DeviceType() == kDeviceBatteryDoorbell && services_.relay) {
      services_.relay->DeleteDeviceID(device->DeviceID());
    }
  }
  ChangeMainThread();
}

void QVTEditDeviceViewController::UndoPushRegistration(QVTDevice& device) {
  const int32_t type = device.DeviceType();
  // When the device is not online, no command is sent. For LeavesPendingDeletion types, the
  // connection details are stored with AddDelDevice instead; other types leave no record.
  if (device.Status() != kStatusOnline) {
    if (LeavesPendingDeletion(type)) {
      manager().AddDelDevice(device.DeviceName(), device.DeviceID(), device.IP(), device.port(), device.Username(),
                             device.Password(), device.LinkMode(), type);
    }
    return;
  }
  const std::optional<std::string> token = services_.defaults->FindString(UserDefaultKey::kOldDeviceToken);
  // Without a stored token, an online device gets no command and no pending deletion either.
  if (!token) return;
  // Camera kinds take the camera push-stop CGI, recorder kinds take the NAS command, and any other
  // type gets nothing.
  if (TakesCameraPushStop(type)) {
    DevicePushRegistration::SendToken(device, CGI_SET_IOS_PUSHSTOP, *token);
  } else if (DevicePushRegistration::IsRecorderKind(type)) {
    DevicePushRegistration::SendToken(device, kNasSetPushStop, *token);
  }
}

void QVTEditDeviceViewController::ChangeMainThread() {
  // The cover and the delayed deletion are both set up on the main loop.
  RunOnMain([this] {
    CreateDeviceUI();
    // DeleteDevice runs kDeleteTime, one second, after the cover appears.
    PerformAfter(kDeleteTime, [this] { DeleteDevice(); });
  });
}

void QVTEditDeviceViewController::CreateDeviceUI() {
  const Rect b = view()->bounds();
  bgView_ = std::make_shared<View>(Rect(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight)));
  // Tagged kCoverTag and clear, lying below the bar over the list; only its spinner is visible.
  bgView_->SetTag(kCoverTag);
  bgView_->SetBackgroundColor(Color::Clear());
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray);
  spinner->SetFrame(Rect(0, 0, kSpinnerSize, kSpinnerSize));
  // Centred in the cover's own bounds, which start below the bar, not in the view's bounds.
  spinner->SetCenter(bgView_->bounds().Center());
  bgView_->AddSubview(spinner);
  spinner->StartAnimating();
  view()->AddSubview(bgView_);
}

void QVTEditDeviceViewController::DeleteDevice() {
  // Cleared first, so back, Done and new deletions work again at once.
  isDeleting_ = false;
  if (bgView_) {
    bgView_->RemoveFromSuperview();
    bgView_.reset();
  }
  // This must come before RemoveDeviceByID, because deleteDeviceToServer looks the device up by
  // the same id.
  deleteDeviceToServer();
  manager().RemoveDeviceByID(RecordDeviceID_);
  RefreshView();
}

void QVTEditDeviceViewController::deleteDeviceToServer() {
  const DevicePtr device = manager().GetDeviceByID(RecordDeviceID_);
  // With no device or no push client, the server is told nothing, but the device is still removed
  // locally.
  if (!device || !services_.push) return;
  services_.push->DeleteTerminal(device->DeviceID());
}

}  // namespace qvt
