/*
 * Implements the Wi-Fi page that the camera and WVR pages share: the three-section table, row taps
 * that scan or pick, the password field and the Done button. The subclass owns the record, the
 * scan results and the writing, and reaches them through its pure virtuals. This code keeps only
 * whether a pick happened and the typed text. A pick copies the scanned network into the record
 * and reloads the table, which adds the password row for a secured network. Done then either
 * leaves untouched or writes the pick with password_.
 */
#include "app/kit/wifi_page.h"

#include "app/kit/option_tables.h"
#include "app/kit/settings_cells.h"
#include "app/shell/theme.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {
enum Section { kStatusSection, kScanSection, kNetworkSection, kSectionCount };
}  // namespace

QVTWifiPage::QVTWifiPage(const AppServices& services, int32_t index, Options options)
    : QVTSettingsPage(services, index, std::move(options)) {}

std::string QVTWifiPage::GetAuthtype(int32_t code) {
  // A code missing from the security table reads "loc_None", so OptionLabel is only asked for
  // codes the table has.
  if (!FindOption(WifiSecurityOptionTable, code)) return Localized("loc_None");
  return OptionLabel(WifiSecurityOptionTable, code);
}

void QVTWifiPage::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // Done leaves even before the record came (nothing picked, nothing
  // written), so it is this page's own rather than the base's.
  if (Button* done = done_button()) {
    // This object's targets are removed before WifiDone is added, so a tap on Done runs only
    // WifiDone.
    done->RemoveTarget(this);
    done->AddTarget(this, ControlEvent::kTouchUpInside, [this] { WifiDone(); });
  }
}

void QVTWifiPage::SetUpTable(TableView& table) {
  RegisterSettingsCellNibs();
  table.RegisterNib(Nib::Named(QVTSDCardStatusCell::kNibName), kStatusCell);
  table.RegisterNib(Nib::Named(QVTWIFICell::kNibName), kWifiCell);
  table.RegisterNib(Nib::Named(QVTPassWordSetUpCell::kNibName), kPasswordCell);
  table.RegisterClass<TableViewCell>(kPlainCell);
  table.SetDataSource(this);
  table.SetDelegate(this);
}

// Open networks (security 0) get no password row, and neither does anything before a pick.
bool QVTWifiPage::ShowsPasswordRow() const { return picked_ && Joined().security != 0; }

// ---------------------------------------------------------------- table

int QVTWifiPage::NumberOfSections(TableView& /*table*/) { return kSectionCount; }

int QVTWifiPage::NumberOfRows(TableView& /*table*/, int section) {
  switch (section) {
    // The fourth row (row 3) is the password row. Without it the section shows name, security and
    // channel.
    case kStatusSection: return ShowsPasswordRow() ? 4 : 3;
    case kScanSection: return 1;
    case kNetworkSection: return NetworkCount();
    default: return 0;
  }
}

std::string QVTWifiPage::TitleForHeader(TableView& /*table*/, int section) {
  if (section == kStatusSection) return Localized("loc_DeviceStatus");
  // An empty scan list leaves the network section untitled. HeightForHeader then gives it 15
  // instead of 25.
  if (section == kNetworkSection && NetworkCount() > 0) return Localized("loc_ConnectedWIFI");
  return {};
}

double QVTWifiPage::HeightForRow(TableView& /*table*/, IndexPath path) {
  return path.section == kNetworkSection ? kNetworkRowHeight : kRowHeight;
}

double QVTWifiPage::HeightForHeader(TableView& table, int section) {
  // Example: the status section always has a title and gets 25; the scan section never does and
  // gets 15.
  return TitleForHeader(table, section).empty() ? 15 : 25;
}

double QVTWifiPage::HeightForFooter(TableView& /*table*/, int /*section*/) { return 10; }

std::shared_ptr<TableViewCell> QVTWifiPage::CellForRow(TableView& table, IndexPath path) {
  // Row 3 exists only while ShowsPasswordRow is true, so this branch is taken only then.
  if (path.section == kStatusSection && path.row == 3) {
    auto cell = table.DequeueReusableCell(kPasswordCell, path);
    cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
    if (auto* c = dynamic_cast<QVTPassWordSetUpCell*>(cell.get())) {
      c->PassWordLabel->SetText(Localized("loc_PassWord") + ":");
      TextField& field = *c->PassWordTextField;
      field.SetTag(kPasswordTag);
      // The field is refilled from password_, so a reload (after another pick, say) keeps what was
      // typed.
      field.SetText(password_);
      field.SetSecureTextEntry(true);
      field.SetAutocorrection(false);
      field.SetDelegate(this);
      // Dequeued cells are reused. Without removing this page's old target first, every reload
      // would stack one more editing-changed handler on the same field.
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
    const Network joined = Joined();
    const std::string& ssid = joined.ssid;
    switch (path.row) {
      case 0:
        c->TitleLabel->SetText(ssid.empty() ? Localized("loc_None") : ssid);
        // After a pick, Joined is the picked network, which is not joined yet. So "already
        // connected" shows only while nothing is picked and the record names a network.
        c->StatusLabel->SetText(Localized(!ssid.empty() && !picked_ ? "loc_AlreadyConnected" : "loc_NotConnected"));
        break;
      case 1:
        c->TitleLabel->SetText(Localized("loc_Safety"));
        c->StatusLabel->SetText(ssid.empty() ? Localized("loc_None") : GetAuthtype(joined.security));
        break;
      // Row 2 lands here as the channel row; row 3 was taken by the password branch above.
      default:
        c->TitleLabel->SetText(Localized("loc_NCHAN"));
        c->StatusLabel->SetText(std::to_string(joined.channel));
        break;
    }
    return cell;
  }
  if (path.section == kScanSection) {
    auto cell = table.DequeueReusableCell(kPlainCell, path);
    cell->text_label().SetText(Localized("loc_ManageWIFINetwork"));
    cell->text_label().SetFont(Font::System(kBodyFontSize));
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    return cell;
  }
  auto cell = table.DequeueReusableCell(kWifiCell, path);
  auto* c = dynamic_cast<QVTWIFICell*>(cell.get());
  // A row index beyond the current scan list, for example after a new scan shrank it, returns the
  // cell unfilled rather than reading outside the list.
  if (!c || path.row < 0 || path.row >= NetworkCount()) return cell;
  const Network entry = Scanned(path.row);
  c->WIFINameLabel->SetText(entry.ssid);
  c->WIFISafetyLabel->SetText(GetAuthtype(entry.security));
  c->WIFISignalLabel->SetText(Localized("loc_SignalStrength") + ":" + entry.signal + "%");
  return cell;
}

void QVTWifiPage::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  // The row is deselected first, so it never stays highlighted even when the tap is ignored while
  // the spinner turns.
  if (spinner() && spinner()->IsAnimating()) return;
  if (path.section == kScanSection) {
    Scan();
  } else if (path.section == kNetworkSection) {
    Pick(path.row);
  }
}

void QVTWifiPage::Scan() {
  EndEditing();
  StartSpinner();
  // When AskScan reports nothing was sent, no answer will come, so the spinner is stopped at once
  // rather than left turning and blocking taps.
  if (!AskScan()) StopSpinner();
}

void QVTWifiPage::Pick(int entry) {
  // An entry outside the scan list changes nothing, and picked_ stays as it was.
  if (entry < 0 || entry >= NetworkCount()) return;
  // Editing ends before the reload, so DidEndEditing stores the field's text into password_ before
  // the cells are replaced.
  EndEditing();
  picked_ = true;
  TakeNetwork(entry);
  table()->ReloadData();
  // Scrolls back to the top so the picked network's name, security and any new password row are in
  // view.
  table()->ScrollToRow({kStatusSection, 0}, TableViewScrollPosition::kTop, true);
}

// ---------------------------------------------------------------- password field

void QVTWifiPage::DidBeginEditing(TextField& field) {
  // Only the password field (tag 103) moves the table, keeping status row 3 above the keyboard.
  if (field.tag() == kPasswordTag) KeepAboveKeyboard({kStatusSection, 3});
}

void QVTWifiPage::DidEndEditing(TextField& field) {
  if (field.tag() == kPasswordTag) password_ = field.text();
}

bool QVTWifiPage::ShouldReturn(TextField& /*field*/) {
  EndEditing();
  return true;
}

// ---------------------------------------------------------------- Done

void QVTWifiPage::WifiDone() {
  // Without a pick, Done leaves even while the spinner turns. The spinner check applies only to
  // writing.
  if (!picked_) {
    LeaveUnpicked();
    return;
  }
  if (spinner() && spinner()->IsAnimating()) return;
  // Ending editing first lets DidEndEditing copy the field's last text into password_ before
  // WritePicked reads it.
  EndEditing();
  WritePicked();
}

}  // namespace qvt
