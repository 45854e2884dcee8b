#include "app/settings/wifi_setup_controller.h"

#include <algorithm>
#include <cstring>

#include "app/settings/form_text.h"
#include "app/settings/option_tables.h"
#include "app/settings/settings_cells.h"
#include "platform/ui/alert.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

using namespace qvt::ui;

namespace {

enum Section { kStatusSection, kScanSection, kNetworkSection, kSectionCount };

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

QVTWIFISetUpController::QVTWIFISetUpController(const AppServices& services, int32_t WIFIrow)
    : QVTSettingsPage(services, WIFIrow, Options::Titled("loc_WiFiSetup").Saving()) {}

std::string QVTWIFISetUpController::GetAuthtype(int32_t code) {
  if (!FindOption(WifiSecurityOptionTable, code)) return Localized("loc_None");
  return OptionLabel(WifiSecurityOptionTable, code);
}

std::string QVTWIFISetUpController::encodeURIComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

void QVTWIFISetUpController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // Done leaves even before the record came (nothing picked, nothing
  // written), so it is this page's own rather than the base's.
  if (Button* done = done_button()) {
    done->RemoveTarget(this);
    done->AddTarget(this, ControlEvent::kTouchUpInside, [this] { WifiDone(); });
  }
}

void QVTWIFISetUpController::SetUpTable(TableView& table) {
  RegisterSettingsCellNibs();
  table.RegisterNib(Nib::Named(QVTSDCardStatusCell::kNibName), kStatusCell);
  table.RegisterNib(Nib::Named(QVTWIFICell::kNibName), kWifiCell);
  table.RegisterNib(Nib::Named(QVTPassWordSetUpCell::kNibName), kPasswordCell);
  table.RegisterClass<TableViewCell>(kPlainCell);
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTWIFISetUpController::SendFirstRequests() { Ask(CGI_GET_PARAMS_WIFI); }

void QVTWIFISetUpController::Answered(const ParamAnswer& answer) {
  if (!answer.record) return;
  if (answer.code == CGI_GET_PARAMS_WIFI && answer.size >= sizeof(DeviceWiFi_)) {
    std::memcpy(&DeviceWiFi_, answer.record, sizeof(DeviceWiFi_));
    // A picked network stays picked when the record is answered again.
    ShowTable();
  } else if (answer.code == CGI_WIFI_SCAN && answer.size >= sizeof(DeviceWiFiList_)) {
    std::memcpy(&DeviceWiFiList_, answer.record, sizeof(DeviceWiFiList_));
    DeviceWiFiList_.wifiCount = std::clamp(DeviceWiFiList_.wifiCount, 0, kWifiSearchResultMax);
    ShowTable();
  }
}

bool QVTWIFISetUpController::ShowsPasswordRow() const { return isCellSelected_ && DeviceWiFi_.authtype != 0; }

int QVTWIFISetUpController::NetworkCount() const {
  return std::clamp(DeviceWiFiList_.wifiCount, 0, kWifiSearchResultMax);
}

// ---------------------------------------------------------------- table

int QVTWIFISetUpController::NumberOfSections(TableView& /*table*/) { return kSectionCount; }

int QVTWIFISetUpController::NumberOfRows(TableView& /*table*/, int section) {
  switch (section) {
    case kStatusSection: return ShowsPasswordRow() ? 4 : 3;
    case kScanSection: return 1;
    case kNetworkSection: return NetworkCount();
    default: return 0;
  }
}

std::string QVTWIFISetUpController::TitleForHeader(TableView& /*table*/, int section) {
  if (section == kStatusSection) return Localized("loc_DeviceStatus");
  if (section == kNetworkSection && NetworkCount() > 0) return Localized("loc_ConnectedWIFI");
  return {};
}

double QVTWIFISetUpController::HeightForRow(TableView& /*table*/, IndexPath path) {
  return path.section == kNetworkSection ? kNetworkRowHeight : kRowHeight;
}

double QVTWIFISetUpController::HeightForHeader(TableView& table, int section) {
  return TitleForHeader(table, section).empty() ? 15 : 25;
}

double QVTWIFISetUpController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 10; }

std::shared_ptr<TableViewCell> QVTWIFISetUpController::CellForRow(TableView& table, IndexPath path) {
  const std::string ssid = FieldText(DeviceWiFi_.ssid);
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
        c->StatusLabel->SetText(Localized(!ssid.empty() && !isCellSelected_ ? "loc_AlreadyConnected"
                                                                            : "loc_NotConnected"));
        break;
      case 1:
        c->TitleLabel->SetText(Localized("loc_Safety"));
        c->StatusLabel->SetText(ssid.empty() ? Localized("loc_None") : GetAuthtype(DeviceWiFi_.authtype));
        break;
      default:
        c->TitleLabel->SetText(Localized("loc_NCHAN"));
        c->StatusLabel->SetText(std::to_string(DeviceWiFi_.channel));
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
  const tag_STRU_WIFI_SEARCH_RESULT& entry = DeviceWiFiList_.wifi[path.row];
  c->WIFINameLabel->SetText(FieldText(entry.ssid));
  c->WIFISafetyLabel->SetText(GetAuthtype(entry.security));
  c->WIFISignalLabel->SetText(Localized("loc_SignalStrength") + ":" + FieldText(entry.dbm0) + "%");
  return cell;
}

void QVTWIFISetUpController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (spinner() && spinner()->IsAnimating()) return;
  if (path.section == kScanSection) {
    Scan();
  } else if (path.section == kNetworkSection) {
    Pick(path.row);
  }
}

void QVTWIFISetUpController::Scan() {
  EndEditing();
  StartSpinner();
  if (!Ask(CGI_WIFI_SCAN)) StopSpinner();
}

void QVTWIFISetUpController::Pick(int entry) {
  if (entry < 0 || entry >= NetworkCount()) return;
  EndEditing();
  const tag_STRU_WIFI_SEARCH_RESULT& network = DeviceWiFiList_.wifi[entry];
  isCellSelected_ = true;
  // The entry's name field need not end in a zero byte.
  StoreText(FieldText(network.ssid), DeviceWiFi_.ssid);
  DeviceWiFi_.authtype = network.security;
  DeviceWiFi_.channel = network.channel;
  DeviceWiFi_.mode = network.mode;
  table()->ReloadData();
  table()->ScrollToRow({kStatusSection, 0}, TableViewScrollPosition::kTop, true);
}

// ---------------------------------------------------------------- password field

void QVTWIFISetUpController::DidBeginEditing(TextField& field) {
  if (field.tag() == kPasswordTag) KeepAboveKeyboard({kStatusSection, 3});
}

void QVTWIFISetUpController::DidEndEditing(TextField& field) {
  if (field.tag() == kPasswordTag) password_ = field.text();
}

bool QVTWIFISetUpController::ShouldReturn(TextField& /*field*/) {
  EndEditing();
  return true;
}

// ---------------------------------------------------------------- Done

void QVTWIFISetUpController::WifiDone() {
  if (!isCellSelected_) {
    LeaveToRoot(true);
    return;
  }
  if (spinner() && spinner()->IsAnimating()) return;
  EndEditing();
  // An open network goes with an empty key rather than not at all.
  const std::string encoded = ShowsPasswordRow() ? encodeURIComponent(password_) : std::string();
  if (encoded.size() > kMaxEncodedPassword) {
    auto alert = std::make_shared<AlertView>("", Localized("loc_PasswordTooLong"), nullptr, Localized("loc_Determine"));
    alert->Show();
    return;
  }
  StoreText(encoded, DeviceWiFi_.wpa_psk);
  Send(CGI_SET_WIFI, DeviceWiFi_);
  LeaveToRoot(true);
}

}  // namespace qvt
