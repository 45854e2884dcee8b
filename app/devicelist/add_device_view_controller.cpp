/*
 * Runs the add-or-edit device form as a grouped table whose cells are rebuilt from the
 * controller's properties on every reload. In add mode four sections show (fields, QR scan, LAN
 * search, Wi-Fi wizard); in edit mode only the field section shows. The scanner, search, wizard
 * and type picker report back through the delegate methods, which set properties and keep typed
 * text in the typed_* optionals, then call ReloadForm so CellForRow shows the result. Done reads
 * the live fields, falling back to properties, and checks them. SaveEdit or SaveAdd then stores
 * the device, tells the push client, posts a refresh and pops the screen. Text fields are found
 * again by their tag, row + 10.
 */
#include "app/devicelist/add_device_view_controller.h"

#include <algorithm>
#include <mutex>

#include "app/devicelist/device_type_table.h"
#include "app/shell/mytoast.h"
#include "app/shell/push_client.h"
#include "app/shell/shared_cells.h"
#include "app/shell/theme.h"
#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/login_info.h"
#include "platform/ui/alert.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Section order as the table shows it; kAddSectionCount (4) is the count used in add mode, while
// edit mode shows only kFieldSection.
enum Section { kFieldSection, kQRSection, kSearchSection, kWizardSection, kAddSectionCount };

constexpr double kCellWidth = kCellLayoutWidth;
constexpr Duration kKeyboardAnimation = std::chrono::milliseconds(300);

// Label with the system font of the given size and black text, shared by both labels of the type
// cell.
std::shared_ptr<Label> CellLabel(Rect frame, double size) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(Font::System(size));
  label->SetTextColor(Color::Black());
  return label;
}

// Recipe for the type row: icon, title, type icon and type label at fixed frames in a 60-point
// cell; LayoutSubviews later stretches the type label to the cell's real width.
void DeviceTypeCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTDeviceTypeCell>(TableViewCellStyle::kDefault,
                                                           QVTAddDeviceViewController::kDeviceTypeCell));
  cell->SetFrame({0, 0, kCellWidth, 60});
  View* content = cell->content_view();
  auto& icon = nib.Outlet("DeviceImage", cell->DeviceImage, std::make_shared<ImageView>(Rect(12, 17, 26, 26)), content);
  icon.SetContentMode(ContentMode::kScaleAspectFit);
  nib.Outlet("DeviceLabel", cell->DeviceLabel, CellLabel(Rect(46, 15, 76, 30), 15), content);
  auto& type = nib.Outlet("DeviceTypeImage", cell->DeviceTypeImage, std::make_shared<ImageView>(Rect(126, 15, 38, 30)),
                          content);
  type.SetContentMode(ContentMode::kScaleAspectFit);
  nib.Outlet("DeviceTypeLabel", cell->DeviceTypeLabel, CellLabel(Rect(170, 15, 110, 30), 15), content);
}

}  // namespace

void RegisterAddDeviceCellNibs() {
  RegisterInputDeviceInfoCellNib();
  static std::once_flag once;
  // call_once keeps the type cell's recipe to one registration, however many forms are
  // constructed.
  std::call_once(once, [] {
    Nib::Register(QVTDeviceTypeCell::kNibName, DeviceTypeCellRecipe);
  });
}

// ---------------------------------------------------------------- cells

void QVTDeviceTypeCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  DeviceLabel->SetAdjustsFontSizeToFitWidth(true);
  DeviceTypeLabel->SetAdjustsFontSizeToFitWidth(true);
}

// Stretches the type label to end 6 points short of the content's right edge: content 320 wide
// with the label at x 170 gives width 144, and a narrower content clamps the width to 0.
void QVTDeviceTypeCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  const Rect c = content_view()->bounds();
  Rect label = DeviceTypeLabel->frame();
  label.size.width = std::max(0.0, c.width() - 6 - label.MinX());
  DeviceTypeLabel->SetFrame(label);
}

// ---------------------------------------------------------------- the form

QVTAddDeviceViewController::QVTAddDeviceViewController(const AppServices& services) : services_(services) {
  RegisterSharedCellNibs();
  RegisterAddDeviceCellNibs();
}

// If no device sits at `index`, the form still opens in edit mode with its default properties.
// Index_ is kept either way because CellForRow looks up the stored user and password by it.
std::shared_ptr<QVTAddDeviceViewController> QVTAddDeviceViewController::ForEditing(const AppServices& services,
                                                                                   int32_t index) {
  auto screen = std::make_shared<QVTAddDeviceViewController>(services);
  const DevicePtr device = screen->services_.device_manager->DeviceAtIndex(index);
  screen->setViewController(kEditMode);
  screen->setIndex(index);
  if (device) {
    screen->setID(device->ID());
    screen->setPort(device->port());
    screen->setDeviceID(device->DeviceID());
    screen->setDeviceAddr(device->IP());
    screen->setDeviceType(device->DeviceType());
    screen->setDeviceName(device->DeviceName());
  }
  return screen;
}

QVTAddDeviceViewController::~QVTAddDeviceViewController() { CancelTimers(); }

void QVTAddDeviceViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  view()->SetBackgroundColor(GroupedBackground());
  // Assigned at load, so a user name set before the view loads is replaced by the default.
  UserName_ = kDefaultUser;
  createUI();
}

void QVTAddDeviceViewController::createUI() {
  // The bar's title key depends on the mode, which must be set before the view loads.
  std::shared_ptr<NavigationItem> item = ShowBar(editing_mode() ? "loc_ModifyDevice" : "loc_AddDevice");
  auto button = MakeBarTextButton("loc_Done");
  button->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnDoneClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(button));

  View& root = *view();
  const Rect b = root.bounds();
  // The table fills the view below the bar, kBarHeight points down.
  addDeviceView_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                               TableViewStyle::kGrouped);
  addDeviceView_->SetDataSource(this);
  addDeviceView_->SetDelegate(this);
  // These three reuse identifiers are the ones CellForRow dequeues by; a registration missing here
  // yields the blank fallback cell.
  addDeviceView_->RegisterNib(Nib::Named(QVTInputDeviceInfoCell::kNibName), kTextFieldCell);
  addDeviceView_->RegisterNib(Nib::Named(QVTDeviceTypeCell::kNibName), kDeviceTypeCell);
  addDeviceView_->RegisterNib(Nib::Named(QVTAboutCell::kNibName), kSearchCell);
  root.AddSubview(addDeviceView_);
  // Keeps the navigation bar above the table added after it.
  root.BringSubviewToFront(navBar().get());

  // A tap outside a field puts the table back; the tap still reaches its row.
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    if (g.state() == kGestureRecognized) keyboardHide();
  });
  root.AddGestureRecognizer(tap);
}

// Returns null before the view loads or while the field's row is not on screen. The search covers
// the whole view, so tags 10–14 must stay unique in it.
TextField* QVTAddDeviceViewController::FieldWithTag(int tag) {
  if (!IsViewLoaded()) return nullptr;
  return dynamic_cast<TextField*>(view()->ViewWithTag(tag).get());
}

// The add-mode password has no property, so it is copied out before the reload rebuilds its cell;
// the edit-mode password is kept by DeliverIndexWith instead.
void QVTAddDeviceViewController::ReloadForm() {
  if (!addDeviceView_) return;
  if (!editing_mode()) {
    if (TextField* password = FieldWithTag(kPasswordTag)) typed_password_ = password->text();
  }
  addDeviceView_->ReloadData();
  // The fields are there again at once for whoever looks them up next.
  addDeviceView_->LayoutIfNeeded();
}

// ---------------------------------------------------------------- table

int QVTAddDeviceViewController::NumberOfSections(TableView& /*table*/) {
  return editing_mode() ? 1 : kAddSectionCount;
}

int QVTAddDeviceViewController::NumberOfRows(TableView& /*table*/, int section) {
  // Field section rows: 0 name, 1 type, 2 ID, 3 user, 4 password; every other section has one row.
  return section == kFieldSection ? 5 : 1;
}

std::string QVTAddDeviceViewController::TitleForHeader(TableView& /*table*/, int section) {
  return section == kFieldSection ? Localized("loc_InputDeviceInfo") : std::string();
}

double QVTAddDeviceViewController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

double QVTAddDeviceViewController::HeightForHeader(TableView& /*table*/, int section) {
  // A 30-point header for the titled field section, 8 points otherwise.
  return section == kFieldSection ? 30 : 8;
}

double QVTAddDeviceViewController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 1; }

// Row 1 of the field section gets the type cell, its other rows a text-field cell, and every other
// section an action cell.
std::shared_ptr<TableViewCell> QVTAddDeviceViewController::CellForRow(TableView& table, IndexPath path) {
  if (path.section == kFieldSection && path.row == 1) {
    auto cell = std::dynamic_pointer_cast<QVTDeviceTypeCell>(table.DequeueReusableCell(kDeviceTypeCell, path));
    // A dequeued cell of another class yields an empty cell rather than a crash.
    if (!cell) return std::make_shared<TableViewCell>();
    cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    cell->DeviceImage->SetImage(ui::Image::Named("add_ipc_type"));
    cell->DeviceLabel->SetText(Localized("loc_DeviceType"));
    // A code without a row leaves the cell as it was.
    if (auto row = DeviceTypeTable::Find(DeviceType_)) {
      cell->DeviceTypeImage->SetImage(ui::Image::Named(row->icon));
      cell->DeviceTypeLabel->SetText(Localized(row->label));
    }
    return cell;
  }
  if (path.section == kFieldSection) {
    auto cell = std::dynamic_pointer_cast<QVTInputDeviceInfoCell>(table.DequeueReusableCell(kTextFieldCell, path));
    if (!cell) return std::make_shared<TableViewCell>();
    cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
    TextField& field = *cell->DeviceTextField;
    field.SetDelegate(this);
    // Tag row + 10 gives name 10, ID 12, user 13 and password 14, matching kNameTag…kPasswordTag
    // that FieldWithTag and ShouldBeginEditing rely on.
    field.SetTag(path.row + 10);
    // Reused cells carry the last row's settings, so secure entry, keyboard and autocorrection are
    // reset before the switch; otherwise the password's masking could reach another row.
    field.SetSecureTextEntry(false);
    field.SetKeyboardType(KeyboardType::kDefault);
    field.SetAutocorrection(true);
    Button& help = *cell->AccessoryBtn;
    help.SetTag(path.row);
    // The name row has no help button, and AccessoryBtn ignores every tag but 2, 3 and 4.
    help.SetHidden(path.row == 0);
    help.SetImage(ui::Image::Named("add_qna"), ControlStates::kNormal);
    help.SetImage(ui::Image::Named("add_qna_over"), ControlStates::kHighlighted);
    // Dropping the old target first leaves a reused button with one handler, bound to its current
    // row.
    help.RemoveTarget(this);
    help.AddTarget(this, ControlEvent::kTouchUpInside, [this, tag = path.row] { AccessoryBtn(tag); });
    // The stored device is looked up only when editing, by Index_.
    const DevicePtr stored = editing_mode() ? services_.device_manager->DeviceAtIndex(Index_) : nullptr;
    switch (path.row) {
      case 0:
        cell->DeviceImage->SetImage(ui::Image::Named("add_ipc_named"));
        cell->DeviceLabel->SetText(Localized("loc_DeviceName"));
        field.SetPlaceholder(Localized("loc_PlaceholderName"));
        field.SetAutocorrection(false);
        // The name is always shown from DeviceName_, so a name typed but not saved gives way to
        // the property on reload.
        field.SetText(DeviceName_);
        break;
      case 2:
        cell->DeviceImage->SetImage(ui::Image::Named("add_ipc_idno"));
        cell->DeviceLabel->SetText(Localized("loc_DeviceID"));
        field.SetPlaceholder(Localized("loc_PlaceholderID"));
        field.SetKeyboardType(KeyboardType::kAsciiCapable);
        field.SetAutocorrection(false);
        // An ID typed before a type pick wins over the property; DeliverIDWith and PassSearchModel
        // clear it.
        field.SetText(typed_id_.value_or(DeviceID_));
        break;
      case 3:
        cell->DeviceImage->SetImage(ui::Image::Named("add_ipc_user"));
        cell->DeviceLabel->SetText(Localized("loc_UserName"));
        field.SetPlaceholder(Localized("loc_PlaceholderUser"));
        field.SetKeyboardType(KeyboardType::kAsciiCapable);
        field.SetAutocorrection(false);
        if (typed_user_) {
          field.SetText(*typed_user_);
        } else {
          // Without typed text: when editing, the stored user (empty if no device); when adding,
          // UserName_, set to "admin" at load.
          field.SetText(editing_mode() ? (stored ? stored->Username() : std::string()) : UserName_);
        }
        break;
      case 4:
        cell->DeviceImage->SetImage(ui::Image::Named("add_ipc_pwd"));
        cell->DeviceLabel->SetText(Localized("loc_PassWord"));
        field.SetPlaceholder(Localized("loc_PlaceholderPassword"));
        field.SetSecureTextEntry(true);
        // Add mode: what was typed stays (no property holds it).
        if (editing_mode()) {
          // Editing: the password typed before a type pick, else the stored one, else empty.
          field.SetText(typed_edit_password_.value_or(stored ? stored->Password() : std::string()));
        } else {
          field.SetText(typed_password_);
        }
        break;
      default:
        break;
    }
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QVTAboutCell>(table.DequeueReusableCell(kSearchCell, path));
  if (!cell) return std::make_shared<TableViewCell>();
  cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
  switch (path.section) {
    case kQRSection:
      cell->imgView->SetImage(ui::Image::Named("add_ipc_snap"));
      cell->lblMsg->SetText(Localized("loc_ScanQRCode"));
      break;
    case kSearchSection:
      cell->imgView->SetImage(ui::Image::Named("add_ipc_search"));
      cell->lblMsg->SetText(Localized("loc_LANSearch"));
      break;
    // The remaining section is the Wi-Fi wizard.
    default:
      cell->imgView->SetImage(ui::Image::Named("add_onekey"));
      cell->lblMsg->SetText(Localized("loc_WirelessWIFIConfiguration"));
      break;
  }
  return cell;
}

void QVTAddDeviceViewController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  NavigationController* nav = navigation_controller();
  switch (path.section) {
    case kFieldSection:
      // Only the type row acts in the field section; the picker answers through DeliverIndexWith.
      if (path.row == 1 && nav) {
        auto picker = std::make_shared<QVTDeviceTypeViewController>();
        picker->setDelegate(this);
        nav->PushViewController(picker, true);
      }
      return;
    case kQRSection:
      // The QR scanner opens only after the camera permission check.
      JudgeSystemCameraJurisdiction();
      return;
    case kSearchSection:
      if (nav) {
        auto search = std::make_shared<QVTLANSearchController>(services_);
        search->setDelegate(this);
        nav->PushViewController(search, true);
      }
      return;
    default:
      // With no wizard maker set the row just logs.
      if (!wizard_maker_) {
        DebugPrint("add device: the Wi-Fi wizard is not built; nothing opens");
        return;
      }
      // The wizard gets a callback into PassSearchModel; a null screen or missing navigation
      // controller pushes nothing.
      if (auto wizard = wizard_maker_([this](const QVTSearchDeviceModel& model) { PassSearchModel(model); }); wizard && nav) {
        nav->PushViewController(wizard, true);
      }
      return;
  }
}

// ---------------------------------------------------------------- fill-in roads

void QVTAddDeviceViewController::DeliverIDWith(const std::string& text) {
  // A scanned ID replaces the property and cancels any typed ID, so the reload shows the scan.
  DeviceID_ = text;
  typed_id_.reset();
  if (TextField* field = FieldWithTag(kIDTag)) field->SetText(text);
  ReloadForm();
}

void QVTAddDeviceViewController::PassSearchModel(const QVTSearchDeviceModel& model) {
  // Name, MAC, address, ID, type and port come from the found device; user and password stay as
  // they were.
  if (TextField* field = FieldWithTag(kNameTag)) field->SetText(model.DeviceName);
  DeviceName_ = model.DeviceName;
  DeviceMac_ = model.DeviceMac;
  DeviceAddr_ = model.DeviceAddr;
  DeviceID_ = model.DeviceID;
  typed_id_.reset();
  DeviceType_ = model.DeviceType;
  port_ = model.port;
  ReloadForm();
}

void QVTAddDeviceViewController::DeliverIndexWith(int32_t index) {
  // The picked type code goes into DeviceType_. The typed ID, user and edit-mode password are
  // captured before ReloadForm rebuilds the cells that hold them.
  DeviceType_ = index;
  // A type says nothing of the device's ID or login: what was typed there
  // stays. The name is refilled from its property.
  if (TextField* field = FieldWithTag(kIDTag)) typed_id_ = field->text();
  if (TextField* field = FieldWithTag(kUserTag)) typed_user_ = field->text();
  if (editing_mode()) {
    if (TextField* field = FieldWithTag(kPasswordTag)) typed_edit_password_ = field->text();
  }
  ReloadForm();
}

void QVTAddDeviceViewController::CloseNotesView() {
  // Nothing to close when no overlay is open.
  if (!Notes_) return;
  // Called from the overlay's own tap: it goes once the tap is over.
  Notes_->RemoveFromSuperview();
  // Moving out of Notes_ leaves it null, so the next help button builds a fresh overlay.
  ReleaseLater(std::move(Notes_));
}

// ---------------------------------------------------------------- save

void QVTAddDeviceViewController::btnDoneClick() {
  // The fields are read as typed; a row scrolled off screen gives null and its property is used
  // instead.
  TextField* name_field = FieldWithTag(kNameTag);
  TextField* id_field = FieldWithTag(kIDTag);
  TextField* user_field = FieldWithTag(kUserTag);
  TextField* password_field = FieldWithTag(kPasswordTag);
  // Taken before DeviceID_ is overwritten two lines on.
  const std::string old_id = DeviceID_;
  const std::string name = name_field ? name_field->text() : DeviceName_;
  const std::string did = id_field ? id_field->text() : DeviceID_;
  const std::string user = user_field ? user_field->text() : UserName_;
  const std::string password = password_field ? password_field->text() : typed_password_;
  // Set before the checks, so after a refused save the reload still shows the typed ID.
  DeviceID_ = did;

  // Name, ID and user are checked in this order and the first empty one stops the save with its
  // own message; an empty password passes.
  const std::pair<const std::string*, const char*> checks[] = {
      {&name, "loc_DeviceName"}, {&did, "loc_DeviceID"}, {&user, "loc_UserName"}};
  for (const auto& [text, label] : checks) {
    if (text->empty()) {
      mytoast::showWithText(Localized(label) + Localized("loc_CanNotBeEmpty"));
      return;
    }
  }
  // Refused, never cut: a cut login fails at the device without a word.
  if (user.size() > kLoginTextMax || password.size() > kLoginTextMax) {
    // When both are too long, the user name's message is shown.
    mytoast::showWithText(Localized(user.size() > kLoginTextMax ? "loc_UserNameTooLong" : "loc_PasswordTooLong"));
    return;
  }
  if (editing_mode()) {
    SaveEdit(name, did, user, password, old_id);
  } else {
    SaveAdd(name, did, user, password);
  }
}

void QVTAddDeviceViewController::SaveEdit(const std::string& name, const std::string& did, const std::string& user,
                                          const std::string& password, const std::string& old_id) {
  // The old number is the DID stored now: after a refused try the property
  // holds the refused text.
  const DevicePtr stored = services_.device_manager->GetDeviceByID(ID_);
  // If ID_ matches no stored device, the ID the form held before Done stands in.
  const std::string old_number = stored ? stored->DeviceID() : old_id;
  // The push server hears of the new DID only once the store took it, and
  // a refused edit keeps the form open with its reason.
  if (!services_.device_manager->ModifyDevice(name, did, DeviceAddr_, port_, user, password, 1, DeviceType_, ID_)) {
    // A refusal's reason is inferred: a battery type with a badly formed DID reads as an invalid
    // ID, anything else as a duplicate.
    const bool malformed = IsBatteryDeviceType(DeviceType_) && !IsWellFormedBatteryDID(did);
    mytoast::showWithText(Localized(malformed ? "loc_DeviceStatusInvalidID" : "loc_DeviceAlreadyExists"));
    return;
  }
  // The push client hears old and new DID only after the store took the edit.
  editDevice(old_number, did);
  services_.notifications->Post(AppNotification::kAddEditRefresh);
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
}

void QVTAddDeviceViewController::SaveAdd(const std::string& name, const std::string& did, const std::string& user,
                                         const std::string& password) {
  // AddDevice returns the new device's id, or kAddExists (-1) or kAddInvalidID (-2) on refusal.
  const int32_t id =
      services_.device_manager->AddDevice(name, did, DeviceAddr_, port_, user, password, 1, DeviceType_);
  if (id == kAddInvalidID) {
    mytoast::showWithText(Localized("loc_DeviceStatusInvalidID"));
    return;
  }
  if (id == kAddExists) {
    mytoast::showWithText(Localized("loc_DeviceAlreadyExists"));
    return;
  }
  // Only battery doorbells are registered with the relay, and only when a relay service exists.
  if (DeviceType_ == kDeviceBatteryDoorbell && services_.relay) {
    // The relay knows the device by its DID as stored (upper-cased), the
    // form in which the list registers it at every load.
    const DevicePtr stored = services_.device_manager->GetDeviceByID(id);
    services_.relay->AddDeviceIDtoServer(stored ? stored->DeviceID() : DeviceID_);
  }
  // An empty old number marks a new terminal to the push client.
  editDevice("", did);
  // Add posts its own refresh, apart from the edit's kAddEditRefresh.
  services_.notifications->Post(AppNotification::kAddDeviceRefresh);
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
}

void QVTAddDeviceViewController::editDevice(const std::string& oldTerminalNo, const std::string& newTerminalNo) {
  // Without a push client the change is not sent anywhere.
  if (services_.push) services_.push->EditTerminal(oldTerminalNo, newTerminalNo);
}

// ---------------------------------------------------------------- camera permission

void QVTAddDeviceViewController::PresentScanner() {
  // Without a video device the scanner never opens.
  if (!CaptureDevice::DefaultVideoDevice()) {
    mytoast::showWithText(Localized("loc_TheCameraIsNotAvailable"));
    return;
  }
  auto scanner = std::make_shared<QVTQRcodeController>();
  scanner->setDelegate(this);
  PresentViewController(scanner, true);
}

void QVTAddDeviceViewController::JudgeSystemCameraJurisdiction() {
  switch (CaptureDevice::AuthorizationStatus()) {
    case CaptureAuthorization::kNotDetermined: {
      DebugPrint("camera: not determined");
      // The callback checks the weak pointer and does nothing once the controller is gone.
      std::weak_ptr<ui::ViewController> weak = weak_from_this();
      CaptureDevice::RequestAccess([this, weak](bool granted) {
        if (weak.expired()) return;
        if (granted) {
          PresentScanner();
        } else {
          DebugPrint("Not granted access to %s", "video");
        }
      });
      return;
    }
    // Restricted access is only logged; the user sees nothing.
    case CaptureAuthorization::kRestricted:
      DebugPrint("Restricted");
      return;
    case CaptureAuthorization::kDenied: {
      DebugPrint("Denied");
      // Denied access shows an alert asking to allow the camera, with one button and no delegate.
      auto alert = std::make_shared<AlertView>("", Localized("loc_AllowToAccessYourCamera"), nullptr,
                                               Localized("loc_Determine"));
      alert->Show();
      return;
    }
    case CaptureAuthorization::kAuthorized:
      DebugPrint("camera: authorized");
      PresentScanner();
      return;
  }
  // Reached only for a status outside the four cases.
  DebugPrint("Unknown authorization status");
}

// ---------------------------------------------------------------- help and keyboard

void QVTAddDeviceViewController::AccessoryBtn(int tag) {
  // The tag is the field's row.
  const char* title = nullptr;
  const char* content = nullptr;
  switch (tag) {
    case 2: title = "loc_IDNotesTitle", content = "loc_IDNotesContent"; break;
    case 3: title = "loc_UserNotesTitle", content = "loc_UserNotesContent"; break;
    case 4: title = "loc_PassWordNotesTitle", content = "loc_PassWordNotesContent"; break;
    default: return;
  }
  // An open overlay is removed before the new one, so one shows at a time.
  if (Notes_) Notes_->RemoveFromSuperview();
  // The overlay covers the whole view.
  Notes_ = std::make_shared<QVTNotesView>(view()->bounds());
  Notes_->setDelegate(this);
  Notes_->NotesWith(Localized(title), Localized(content));
  view()->AddSubview(Notes_);
}

bool QVTAddDeviceViewController::ShouldBeginEditing(TextField& field) {
  // The row is recovered from the tag.
  const int row = field.tag() - 10;
  // With no table or a tag outside 10–14, editing starts without scrolling.
  if (!addDeviceView_ || row < 0 || row > 4) return true;
  const Rect in_table = addDeviceView_->RectForRow({kFieldSection, row});
  const Rect cell = addDeviceView_->ConvertRectTo(in_table, view().get());
  // Overlap is how far the field's top plus kFieldClearance reaches past the keyboard's top. In a
  // 568-point view the keyboard starts at 352; a row at y 400 gives 400 + 50 − 352 = 98 and the
  // table scrolls 98 points, while a row at y 200 gives −102 and stays put.
  const double overlap = cell.MinY() + kFieldClearance - (view()->bounds().height() - kKeyboardHeight);
  Animate(kKeyboardAnimation, [this, overlap] {
    if (overlap > 0) {
      const Point offset = addDeviceView_->content_offset();
      addDeviceView_->SetContentOffset(Point{offset.x, offset.y + overlap}, true);
    }
  });
  return true;
}

void QVTAddDeviceViewController::ResetOffset() {
  if (!addDeviceView_) return;
  // Returns to OFFSET_, with x set back to 0.
  Animate(kKeyboardAnimation, [this] { addDeviceView_->SetContentOffset(Point{0, OFFSET_}); });
}

bool QVTAddDeviceViewController::ShouldReturn(TextField& field) {
  ResetOffset();
  // Return puts the table back and closes the keyboard; returning true lets the field handle the
  // key.
  field.ResignFirstResponder();
  return true;
}

void QVTAddDeviceViewController::keyboardHide() {
  ResetOffset();
  // EndEditing(true) makes whichever field is editing give up the keyboard.
  view()->EndEditing(true);
}

void QVTAddDeviceViewController::DidEndDecelerating(ScrollView& scroll_view) {
  // OFFSET_ is written only here, so ResetOffset goes back to where the user's last decelerating
  // scroll stopped.
  OFFSET_ = scroll_view.content_offset().y;
}

}  // namespace qvt
