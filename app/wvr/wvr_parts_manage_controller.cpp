/*
 * Shows the WVR's paired devices in six collapsible groups: cameras, remote controls and four
 * accessory zones. Three reads (cameras, the accessory and remote code list, and camera status)
 * fill raw copies, which Answered turns into model lists before reshowing the table. Headers
 * toggle groups and hold an add button. A long press opens a popup menu; its choice becomes an
 * alert, and Apply writes the change, updates the local list once the write is accepted and
 * schedules a re-read. Re-reads that come due while another screen is on top wait in pending_
 * until ViewDidAppear.
 */
#include "app/wvr/wvr_parts_manage_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/shell/theme.h"
#include "app/wvr/wvr_cells.h"
#include "app/wvr/wvr_coding_controller.h"
#include "app/wvr/wvr_remote_code_controller.h"
#include "app/wvr/wvr_search_camera_controller.h"
#include "device/params.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Each entry holds the header image name and the title key for one group.
struct Group {
  const char* image;
  const char* title;
};
// Entries are indexed by section number, so their order follows the group numbers, with remote
// controls at 1 and door contacts at 2.
constexpr Group kGroups[kWVRGroupCount] = {
    {"像机", "loc_VideoCamera"}, {"遥控", "loc_RemoteControl"}, {"门磁", "loc_DoorContact"},
    {"红外感应", "loc_MotionSensing"}, {"烟感", "loc_Smoke"}, {"燃气检测", "loc_GasInduction"},
};

bool IsGroup(int section) { return section >= 0 && section < kWVRGroupCount; }

}  // namespace

QVTWVRPartsManageController::QVTWVRPartsManageController(const AppServices& services, int32_t PartsIndex)
    : QVTSettingsPage(services, PartsIndex, Options::Titled("loc_TerminalFittings")) {}

QVTWVRPartsManageController::~QVTWVRPartsManageController() = default;

void QVTWVRPartsManageController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // A long press on a row, as it begins, opens the menu for that row.
  auto press = std::make_shared<LongPressGestureRecognizer>();
  // Only the began state acts, so one press opens one menu. A point outside every row gives no
  // path and does nothing.
  press->AddTarget(this, [this](GestureRecognizer& g) {
    if (g.state() != GestureState::kBegan || !table()) return;
    const Point p = g.LocationInView(table());
    if (auto path = table()->IndexPathForRowAtPoint(p)) LongPressRow(*path);
  });
  table()->AddGestureRecognizer(press);
}

void QVTWVRPartsManageController::SetUpTable(TableView& table) {
  RegisterWVRCellNibs();
  table.RegisterNib(Nib::Named(QVTWVRCameraCell::kNibName), QVTWVRCameraCell::kIdentifier);
  table.RegisterNib(Nib::Named(QVTWVRPartsManagerCell::kNibName), QVTWVRPartsManagerCell::kIdentifier);
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTWVRPartsManageController::SendFirstRequests() {
  Ask(kNasGetCamera);
  Ask(kNasGetAlarmPnpCam);
  Ask(kNasGetStatus);
}

void QVTWVRPartsManageController::ViewDidAppear(bool animated) {
  QVTSettingsPage::ViewDidAppear(animated);
  // Re-reads that fell due while another screen was on top.
  const std::set<DeviceParamType> due = std::move(pending_);
  pending_.clear();
  for (DeviceParamType code : due) Ask(code);
}

void QVTWVRPartsManageController::Answered(const DeviceAnswer& answer) {
  // An empty record, or a size that fits no struct, falls through without reshowing the table.
  if (answer.record.empty()) return;
  if (answer.code == kNasGetCamera && answer.record.size() == sizeof(camera_param_)) {
    std::memcpy(&camera_param_, answer.record.data(), sizeof(camera_param_));
    *cameras_ = BoundCameras(camera_param_);
    // The camera add button works only once the camera list has been read.
    add_camera_ = true;
  } else if (answer.code == kNasGetStatus && answer.record.size() == sizeof(camera_status_)) {
    std::memcpy(&camera_status_, answer.record.data(), sizeof(camera_status_));
    status_read_ = true;
  } else if (answer.code == kNasGetAlarmPnpCam && answer.record.size() == sizeof(code_list_)) {
    std::memcpy(&code_list_, answer.record.data(), sizeof(code_list_));
    // The other groups' add buttons wait for this list.
    allow_editing_ = true;
    *remotes_ = RemoteControls(code_list_);
    // Each accessory group, from door contacts to the last group, gets the entries of its own
    // zone.
    for (int section = kWVRDoorContactGroup; section < kWVRGroupCount; ++section) {
      codes_[section] = ZoneAccessories(code_list_, ZoneOfGroup(section));
    }
  } else {
    return;
  }
  ShowTable();
}

const WVRCodeStatusList& QVTWVRPartsManageController::CodeListOf(int section) const {
  // A static empty list lets the camera group and unknown sections still return a reference.
  static const WVRCodeStatusList kNone;
  if (section == kWVRRemoteGroup) return *remotes_;
  return section > kWVRCameraGroup && section < kWVRGroupCount ? codes_[section] : kNone;
}

WVRCodeStatusList* QVTWVRPartsManageController::MutableCodeListOf(int section) {
  if (section == kWVRRemoteGroup) return remotes_.get();
  // There is no editable list for cameras or unknown sections.
  return section > kWVRCameraGroup && section < kWVRGroupCount ? &codes_[section] : nullptr;
}

int QVTWVRPartsManageController::CountOf(int section) const {
  if (section == kWVRCameraGroup) return static_cast<int>(cameras_->size());
  return static_cast<int>(CodeListOf(section).size());
}

bool QVTWVRPartsManageController::IsOpen(int section) const {
  return section >= 0 && section < static_cast<int>(open_.size()) && open_[section];
}

// ---------------------------------------------------------------- table

int QVTWVRPartsManageController::NumberOfSections(TableView& /*table*/) { return kWVRGroupCount; }

int QVTWVRPartsManageController::NumberOfRows(TableView& /*table*/, int section) {
  // A closed group shows no rows, but its header with count and add button stays.
  return IsOpen(section) ? CountOf(section) : 0;
}

double QVTWVRPartsManageController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

double QVTWVRPartsManageController::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

double QVTWVRPartsManageController::HeightForFooter(TableView& /*table*/, int /*section*/) { return kFooterHeight; }

std::shared_ptr<View> QVTWVRPartsManageController::ViewForHeader(TableView& table, int section) {
  if (!IsGroup(section)) return nullptr;
  const double width = table.bounds().width();
  auto header = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, width, kHeaderHeight));
  header->SetBackgroundColor(Color::White());
  header->SetTag(section);
  header->SetOutletName("GroupHeader");
  // The tag carries the section into the shared handler.
  header->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { OpenOrCloseSection(b.tag()); });

  auto picture = std::make_shared<ImageView>(Rect(20, 7, 36, 36));
  picture->SetImage(ui::Image::Named(kGroups[section].image));
  header->AddSubview(picture);

  char count[32];
  // With 3 entries the title reads the group name plus " 3/" and the capacity.
  std::snprintf(count, sizeof(count), " %d/%d", CountOf(section), kWVRGroupCapacity);
  auto title = std::make_shared<Label>(Rect(70, 0, width - 130, kHeaderHeight),
                                       Localized(kGroups[section].title) + count);
  title->SetFont(Font::System(kCalloutFontSize));
  title->SetTextColor(Color::Black());
  title->SetNumberOfLines(0);
  title->SetOutletName("GroupTitle");
  header->AddSubview(title);

  auto add = std::make_shared<Button>(ButtonType::kCustom, Rect(width - 50, 10, 30, 30));
  add->SetImage(ui::Image::Named("添加按钮"));
  add->SetTag(section);
  add->SetOutletName("AddButton");
  // A full group hides its add button.
  add->SetHidden(CountOf(section) >= kWVRGroupCapacity);
  add->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { AddButtonTapped(b.tag()); });
  header->AddSubview(add);
  return header;
}

std::shared_ptr<TableViewCell> QVTWVRPartsManageController::CellForRow(TableView& table, IndexPath path) {
  if (path.section == kWVRCameraGroup) {
    auto cell = table.DequeueReusableCell(QVTWVRCameraCell::kIdentifier, path);
    auto* c = dynamic_cast<QVTWVRCameraCell*>(cell.get());
    // A mismatched cell or a stale row is returned unfilled.
    if (!c || path.row < 0 || path.row >= static_cast<int>(cameras_->size())) return cell;
    const QVTWVRCameraModel& m = (*cameras_)[path.row];
    // A camera shows as online only after the status read, with its index in range and its status
    // online. Before that read, every camera shows offline.
    const bool online = status_read_ && m.CamIndex >= 0 && m.CamIndex < kNasChannelCount &&
                        camera_status_.cam_status[m.CamIndex] == kNasCameraOnline;
    c->WVRHeaderImage->SetImage(ui::Image::Named(online ? "在线" : "离线"));
    c->WVRHeaderTitle->SetText(m.CamName);
    c->WVRSubtitle->SetText(m.CamMac);
    return cell;
  }
  auto cell = table.DequeueReusableCell(QVTWVRPartsManagerCell::kIdentifier, path);
  auto* c = dynamic_cast<QVTWVRPartsManagerCell*>(cell.get());
  const WVRCodeStatusList& list = CodeListOf(path.section);
  if (!c || path.row < 0 || path.row >= static_cast<int>(list.size())) return cell;
  // Every accessory row uses the same image.
  c->WVRPartsImage->SetImage(ui::Image::Named("在线"));
  c->WVRPartsTitle->SetText(list[path.row].Alias);
  return cell;
}

void QVTWVRPartsManageController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  // A remote control's row opens its keys, once that screen exists.
  if (path.section != kWVRRemoteGroup || !coding_opener_) return;
  const WVRCodeStatusList& remotes = CodeListOf(kWVRRemoteGroup);
  if (path.row < 0 || path.row >= static_cast<int>(remotes.size())) return;
  Push(coding_opener_(kWVRRemoteGroup, path.row));
}

// ---------------------------------------------------------------- headers

void QVTWVRPartsManageController::OpenOrCloseSection(int section) {
  if (!IsGroup(section)) return;
  // Only the toggled section reloads.
  open_[section] = !open_[section];
  if (table()) table()->ReloadSections({section}, TableViewRowAnimation::kFade);
}

void QVTWVRPartsManageController::AddButtonTapped(int section) {
  if (section == kWVRCameraGroup) {
    if (!add_camera_) return;
    // The search screen shares cameras_ and reports back to this screen.
    Push(std::make_shared<QVTWVRSearchCameraController>(services(), index(), cameras_, this));
    return;
  }
  if (!IsGroup(section) || !allow_editing_) return;
  // add_section_ is the section that a re-read with spinner reloads later.
  add_section_ = section;
  // The remote's key screen and the learning screen: nothing opens until
  // they are built.
  if (coding_opener_) Push(coding_opener_(section, -1));
}

void QVTWVRPartsManageController::Push(std::shared_ptr<ViewController> screen) {
  // A null screen, such as one the opener refuses, is ignored.
  if (!screen) return;
  if (NavigationController* nav = navigation_controller()) nav->PushViewController(std::move(screen), true);
}

// ---------------------------------------------------------------- the menu

void QVTWVRPartsManageController::LongPressRow(IndexPath path) {
  if (!IsGroup(path.section) || path.row < 0 || path.row >= CountOf(path.section)) return;
  // Only one menu shows at a time; presses while it is up are ignored.
  if (popup_) return;
  path_section_ = path.section;
  // Both selections are cleared so Apply acts only on this row's kind.
  pressed_camera_.reset();
  pressed_code_.reset();
  auto popup = std::make_shared<QVTPopupViewController>();
  if (path.section == kWVRCameraGroup) {
    pressed_camera_ = (*cameras_)[path.row];
    popup->setPopTag(kDeleteCamera);
    popup->setPopRow(2);
    popup->setPopTitle(pressed_camera_->CamName);
  } else {
    pressed_code_ = CodeListOf(path.section)[path.row];
    popup->setPopTag(path.section == kWVRRemoteGroup ? kDeleteRemote : kDeleteAccessory);
    popup->setPopRow(3);
    popup->setPopTitle(pressed_code_->Alias);
  }
  popup->setDelegate(this);
  View& root = *view();
  // The menu is laid over the whole view.
  popup->view()->SetFrame(root.bounds());
  root.AddSubview(popup->view());
  popup_ = std::move(popup);
}

void QVTWVRPartsManageController::RemovePopupView() {
  if (!popup_) return;
  // The menu goes after this call returns: it may be the caller.
  std::shared_ptr<QVTPopupViewController> menu = std::move(popup_);
  menu->view()->RemoveFromSuperview();
  // The posted task holds the last reference, so the menu is released when the loop runs it.
  if (services().main_loop) services().main_loop->RunAsync([menu] {}, &timers_);
}

void QVTWVRPartsManageController::EditAccessoriesWith(int32_t code) {
  RemovePopupView();
  // Codes outside kDeleteCamera to kRenameAccessory just close the menu.
  if (code < kDeleteCamera || code > kRenameAccessory) return;
  const char* message = code == kRenameRemote      ? "loc_AliasSet"
                        : code == kRenameAccessory ? "loc_Rename"
                                                   : "loc_ConfirmDelete";
  auto alert = std::make_shared<AlertView>("", Localized(message), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  // The tag carries the edit code to ClickedButtonAtIndex.
  alert->SetTag(code);
  if (code == kRenameRemote || code == kRenameAccessory) {
    alert->SetAlertViewStyle(AlertViewStyle::kPlainTextInput);
    // A rename starts from the current alias.
    if (TextField* field = alert->TextFieldAtIndex(0)) field->SetText(pressed_code_ ? pressed_code_->Alias : "");
  }
  alert->Show();
}

void QVTWVRPartsManageController::ClickedButtonAtIndex(AlertView& alert, int index) {
  // Index 1 is the confirm button.
  if (index != 1) return;
  const TextField* field = alert.TextFieldAtIndex(0);
  Apply(alert.tag(), field ? field->text() : std::string());
}

void QVTWVRPartsManageController::Apply(int32_t edit, const std::string& typed) {
  // A write the client refuses deletes or renames nothing: the entry stays
  // listed and the screen says so. The re-read shows the WVR's own lists
  // either way (a remote's records may have gone out in part).
  bool sent = true;
  if (edit == kDeleteCamera) {
    if (!pressed_camera_ || pressed_camera_->CamIndex < 0 || pressed_camera_->CamIndex >= kNasChannelCount) return;
    const int32_t channel = pressed_camera_->CamIndex;
    // The old slot is kept so a refused write can restore camera_param_ to match the device.
    const __NasCamera kept = camera_param_.cameras[channel];
    // Zeroing the slot unbinds that channel; the whole camera table is sent.
    camera_param_.cameras[channel] = {};
    sent = Send(kNasSetCamera, camera_param_);
    if (sent) {
      std::erase_if(*cameras_, [channel](const auto& m) { return m.CamIndex == channel; });
    } else {
      camera_param_.cameras[channel] = kept;
    }
  } else {
    if (!pressed_code_) return;
    const QVTWVRCodeStatusModel& entry = *pressed_code_;
    const bool clear = edit == kDeleteRemote || edit == kDeleteAccessory;
    // A delete resends the stored alias with the clear flag set; a rename sends the typed text.
    const std::string& alias = clear ? entry.Alias : typed;
    if (edit == kDeleteRemote || edit == kRenameRemote) {
      // Send runs before the && test, so every record goes out even after one fails, and sent ends
      // false if any failed.
      for (const NasAlarmValueParam& r : RemoteRecords(entry, clear, alias)) sent = Send(kNasSetAlarmValue, r) && sent;
    } else {
      sent = Send(kNasSetAlarmValue, AccessoryRecord(entry, ZoneOfGroup(path_section_), clear, alias));
    }
    if (clear && sent) {
      if (WVRCodeStatusList* list = MutableCodeListOf(path_section_)) {
        // Entries are matched by their Coded value, so every entry with the same code leaves the
        // list.
        std::erase_if(*list, [&entry](const auto& m) { return m.Coded == entry.Coded; });
      }
    }
  }
  if (!sent) SayNotSaved();
  if (table()) table()->ReloadData();
  // path_section_ comes from the last long press. Camera edits re-read the camera list; all others
  // re-read the code list.
  RereadAfter(kEditRereadDelay, path_section_ == kWVRCameraGroup ? kNasGetCamera : kNasGetAlarmPnpCam);
}

// ---------------------------------------------------------------- re-reads

void QVTWVRPartsManageController::Reread(DeviceParamType code) {
  // A screen pushed over this one holds the slot: its answers stay its own.
  if (!IsOnScreen()) {
    // A set keeps each queued code once, however often it comes due.
    pending_.insert(code);
    return;
  }
  Ask(code);
}

void QVTWVRPartsManageController::RereadAfter(Duration delay, DeviceParamType code, bool spinner) {
  if (!services().main_loop) return;
  // The task is tied to timers_ and captures this.
  services().main_loop->PerformAfter(
      delay,
      [this, code, spinner] {
        if (spinner) StartSpinner();
        Reread(code);
        // After a coding screen, the group it added to is the one reloaded.
        if (spinner && table()) table()->ReloadSections({add_section_}, TableViewRowAnimation::kNone);
      },
      &timers_);
}

void QVTWVRPartsManageController::UpdateCameraList() {
  StartSpinner();
  Ask(kNasGetCamera);
  // The camera section reloads now; status is re-read after kStatusRereadDelay.
  if (table()) table()->ReloadSections({kWVRCameraGroup}, TableViewRowAnimation::kNone);
  RereadAfter(kStatusRereadDelay, kNasGetStatus);
}

void QVTWVRPartsManageController::UseCodingScreens() {
  // The opener lives in this screen: `this` outlives every call.
  setCodingOpener([this](int section, int row) -> std::shared_ptr<ViewController> {
    if (section == kWVRRemoteGroup) {
      auto keys = std::make_shared<QVTRemoteCodeController>(services(), index());
      keys->setRemoteSection(section);
      keys->setRemoteRow(row);
      keys->setRemoteArray(remotes_);
      // Only a new remote makes this screen re-read when it comes back.
      keys->setDelegate(row == -1 ? this : nullptr);
      return keys;
    }
    // Accessory groups open only for adding, with row -1. Anything else returns null, and Push
    // ignores it.
    if (section <= kWVRRemoteGroup || section >= kWVRGroupCount || row != -1) return nullptr;
    auto coding = std::make_shared<QVTWVRCodingController>(services(), index());
    coding->setCodingSection(section);
    coding->setCodingRow(-1);
    // A new accessory takes its group's lowest free slot.
    coding->setAddRow(LowestFreeSlot(CodeListOf(section)));
    coding->setDelegate(this);
    return coding;
  });
}

// A remote's key changes re-read the code list with the spinner after kCodingRereadDelay.
void QVTWVRPartsManageController::UpdateRemoteCodeParam() { RereadAfter(kCodingRereadDelay, kNasGetAlarmPnpCam, true); }

// This is the same delayed re-read, called when a learned accessory is reported.
void QVTWVRPartsManageController::UpdateCodeStatus() { RereadAfter(kCodingRereadDelay, kNasGetAlarmPnpCam, true); }

}  // namespace qvt
