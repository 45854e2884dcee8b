#include "app/wvr/wvr_wifi_set_controller.h"

#include <algorithm>
#include <cstring>

#include "app/settings/form_text.h"
#include "app/settings/option_tables.h"
#include "app/settings/settings_cells.h"
#include "app/shell/mytoast.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"

namespace qvt {

using namespace qvt::ui;

namespace {
enum Section { kStatusSection, kScanSection, kNetworkSection, kSectionCount };
}  // namespace

QVTWVRWIFISetController::QVTWVRWIFISetController(const AppServices& services, int32_t WIFIIndex)
    : QVTSettingsPage(services, WIFIIndex, Options::Titled("loc_WiFiSetup").Saving().LeavesOnBackground()) {}

std::string QVTWVRWIFISetController::GetAuthtype(int32_t code) {
  if (!FindOption(WifiSecurityOptionTable, code)) return Localized("loc_None");
  return OptionLabel(WifiSecurityOptionTable, code);
}

void QVTWVRWIFISetController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // Done leaves even before the record came (nothing picked, nothing
  // written), so it is this page's own rather than the base's.
  if (Button* done = done_button()) {
    done->RemoveTarget(this);
    done->AddTarget(this, ControlEvent::kTouchUpInside, [this] { WifiDone(); });
  }
}

void QVTWVRWIFISetController::SetUpTable(TableView& table) {
  RegisterSettingsCellNibs();
  table.RegisterNib(Nib::Named(QVTSDCardStatusCell::kNibName), kStatusCell);
  table.RegisterNib(Nib::Named(QVTWIFICell::kNibName), kWifiCell);
  table.RegisterNib(Nib::Named(QVTPassWordSetUpCell::kNibName), kPasswordCell);
  table.RegisterClass<TableViewCell>(kPlainCell);
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTWVRWIFISetController::SendFirstRequests() { Ask(kNasGetWifi); }

void QVTWVRWIFISetController::Answered(const ParamAnswer& answer) {
  if (!answer.record) return;
  if (answer.code == kNasGetWifi && answer.size >= sizeof(wifi_)) {
    std::memcpy(&wifi_, answer.record, sizeof(wifi_));
    ShowTable();
  } else if (answer.code == kNasWifiScan && answer.size >= sizeof(aps_)) {
    std::memcpy(&aps_, answer.record, sizeof(aps_));
    aps_.ap_number = std::clamp(aps_.ap_number, 0, kNasMaxAccessPoints);
    ShowTable();
  }
}

bool QVTWVRWIFISetController::ShowsPasswordRow() const { return picked_ && wifi_.encrypt != 0; }

int QVTWVRWIFISetController::NetworkCount() const { return std::clamp(aps_.ap_number, 0, kNasMaxAccessPoints); }

// ---------------------------------------------------------------- table

int QVTWVRWIFISetController::NumberOfSections(TableView& /*table*/) { return kSectionCount; }

int QVTWVRWIFISetController::NumberOfRows(TableView& /*table*/, int section) {
  switch (section) {
    case kStatusSection: return ShowsPasswordRow() ? 4 : 3;
    case kScanSection: return 1;
    case kNetworkSection: return NetworkCount();
    default: return 0;
  }
}

std::string QVTWVRWIFISetController::TitleForHeader(TableView& /*table*/, int section) {
  if (section == kStatusSection) return Localized("loc_DeviceStatus");
  if (section == kNetworkSection && NetworkCount() > 0) return Localized("loc_ConnectedWIFI");
  return {};
}

double QVTWVRWIFISetController::HeightForRow(TableView& /*table*/, IndexPath path) {
  return path.section == kNetworkSection ? kNetworkRowHeight : kRowHeight;
}

double QVTWVRWIFISetController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 25; }

double QVTWVRWIFISetController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 10; }

std::shared_ptr<TableViewCell> QVTWVRWIFISetController::CellForRow(TableView& table, IndexPath path) {
  const std::string ssid = FieldText(wifi_.ssid);
  if (path.section == kStatusSection && path.row == 3) {
    auto cell = table.DequeueReusableCell(kPasswordCell, path);
    cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
    if (auto* c = dynamic_cast<QVTPassWordSetUpCell*>(cell.get())) {
      c->PassWordLabel->SetText(Localized("loc_PassWord") + ":");
      TextField& field = *c->PassWordTextField;
      field.SetTag(kPasswordTag);
      field.SetText(password_);
      field.SetSecureTextEntry(true);
      field.SetAutocorrection(false);
      field.SetDelegate(this);
      field.RemoveTarget(this);
      field.AddTarget(this, ControlEvent::kEditingChanged,
                      [this](Control& control) { password_ = static_cast<TextField&>(control).text(); });
    }
    return cell;
  }
  if (path.section == kStatusSection) {
    auto cell = table.DequeueReusableCell(kStatusCell, path);
    cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
    auto* c = dynamic_cast<QVTSDCardStatusCell*>(cell.get());
    if (!c) return cell;
    switch (path.row) {
      case 0:
        c->TitleLabel->SetText(ssid.empty() ? Localized("loc_None") : ssid);
        c->StatusLabel->SetText(Localized(!ssid.empty() && !picked_ ? "loc_AlreadyConnected" : "loc_NotConnected"));
        break;
      case 1:
        c->TitleLabel->SetText(Localized("loc_Safety"));
        c->StatusLabel->SetText(ssid.empty() ? Localized("loc_None") : GetAuthtype(wifi_.encrypt));
        break;
      default:
        c->TitleLabel->SetText(Localized("loc_NCHAN"));
        c->StatusLabel->SetText(std::to_string(wifi_.channel));
        break;
    }
    return cell;
  }
  if (path.section == kScanSection) {
    auto cell = table.DequeueReusableCell(kPlainCell, path);
    cell->text_label().SetText(Localized("loc_ManageWIFINetwork"));
    cell->text_label().SetFont(Font::System(17));
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    return cell;
  }
  auto cell = table.DequeueReusableCell(kWifiCell, path);
  auto* c = dynamic_cast<QVTWIFICell*>(cell.get());
  if (!c || path.row < 0 || path.row >= NetworkCount()) return cell;
  const tag_STRU_NAS_SEARCH_AP_PARAM& entry = aps_.apList[path.row];
  c->WIFINameLabel->SetText(FieldText(entry.ssid));
  c->WIFISafetyLabel->SetText(GetAuthtype(entry.security));
  c->WIFISignalLabel->SetText(Localized("loc_SignalStrength") + ":" + std::to_string(entry.dbm0) + "%");
  return cell;
}

void QVTWVRWIFISetController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (spinner() && spinner()->IsAnimating()) return;
  if (path.section == kScanSection) {
    Scan();
  } else if (path.section == kNetworkSection) {
    Pick(path.row);
  }
}

void QVTWVRWIFISetController::Scan() {
  EndEditing();
  StartSpinner();
  if (!Ask(kNasWifiScan)) StopSpinner();
}

void QVTWVRWIFISetController::Pick(int entry) {
  if (entry < 0 || entry >= NetworkCount()) return;
  EndEditing();
  const tag_STRU_NAS_SEARCH_AP_PARAM& network = aps_.apList[entry];
  picked_ = true;
  // A scanned name may fill all 64 bytes without a zero: it is cut to fit.
  StoreText(FieldText(network.ssid), wifi_.ssid);
  wifi_.encrypt = network.security;
  wifi_.channel = network.channel;
  wifi_.mode = network.mode;
  table()->ReloadData();
  table()->ScrollToRow({kStatusSection, 0}, TableViewScrollPosition::kTop, true);
}

// ---------------------------------------------------------------- password field

void QVTWVRWIFISetController::DidBeginEditing(TextField& field) {
  if (field.tag() == kPasswordTag) KeepAboveKeyboard({kStatusSection, 3});
}

void QVTWVRWIFISetController::DidEndEditing(TextField& field) {
  if (field.tag() == kPasswordTag) password_ = field.text();
}

bool QVTWVRWIFISetController::ShouldReturn(TextField& /*field*/) {
  EndEditing();
  return true;
}

// ---------------------------------------------------------------- Done

void QVTWVRWIFISetController::WifiDone() {
  if (!picked_) {
    LeaveScreen();
    return;
  }
  if (spinner() && spinner()->IsAnimating()) return;
  EndEditing();
  // An open network goes with an empty key rather than not at all; the
  // request builder encodes what the texts hold.
  StoreText(ShowsPasswordRow() ? password_ : std::string(), wifi_.psk);
  if (!Send(kNasSetWifi, wifi_)) {
    mytoast::showWithText(Localized("loc_SettingFailed"));
    return;
  }
  LeaveScreen();
}

}  // namespace qvt
