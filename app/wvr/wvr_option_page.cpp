#include "app/wvr/wvr_option_page.h"

#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr OptionItem kNetworkTypes[] = {
    {0, "", "Infra", nullptr, 0, 0},
    {1, "", "Adhoc", nullptr, 0, 0},
};

constexpr OptionItem kLinkageChannels[] = {
    {0, "", "loc_Channel1", nullptr, 0, 0},
    {1, "", "loc_Channel2", nullptr, 0, 0},
    {2, "", "loc_Channel3", nullptr, 0, 0},
    {3, "", "loc_Channel4", nullptr, 0, 0},
};

}  // namespace

const OptionTable NetworkTypeOptionTable{kNetworkTypes};
const OptionTable LinkageChannelOptionTable{kLinkageChannels};

std::span<const WVROptionPageInfo> WVROptionPages() {
  // Built on first use: the tables are constants of other files.
  static const WVROptionPageInfo kPages[] = {
      {"Network", "loc_NetworkType", NetworkTypeOptionTable, false},
      {"Authentication", "loc_AuthenticationMode", ApAuthOptionTable, false},
      {"TimeZone", "loc_TimeZone", TimeZoneOptionTable, false},
      {"NTPServer", "loc_NTPServer", NtpServerOptionTable, false},
      {"smtp_server", "loc_SMTPServer", SmtpServerOptionTable, true},
      {"ssl", "SSL", SslOptionTable, true},
      {"Ioin_level", "loc_TriggerLevel", InputLevelOptionTable, false},
      {"Ioout_level", "loc_OutputLevel", OutputLevelOptionTable, false},
      {"SmartAlarm", "loc_LinkageChannel", LinkageChannelOptionTable, false},
  };
  return kPages;
}

const WVROptionPageInfo* FindWVROptionPage(std::string_view name) {
  for (const WVROptionPageInfo& page : WVROptionPages()) {
    if (name == page.name) return &page;
  }
  return nullptr;
}

QVTWVROptionController::QVTWVROptionController(std::string page_name, QVTWVROptionDelegate* delegate)
    : WVRPage_(std::move(page_name)), page_(FindWVROptionPage(WVRPage_)), delegate_(delegate) {
  if (!page_) return;
  for (const OptionItem& row : page_->table) {
    const char* listed = page_->lists_text ? row.text : row.label;
    OptionArray_.emplace_back(listed ? listed : "");
  }
  SetTitle(Localized(page_->title));
}

void QVTWVROptionController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  std::shared_ptr<NavigationItem> item = ShowBar(page_ ? page_->title : "");
  // A long title shrinks into its label rather than losing its end.
  if (auto* title = dynamic_cast<Label*>(item->title_view().get())) title->SetAdjustsFontSizeToFitWidth(true);
  const Rect b = root.bounds();
  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                       TableViewStyle::kGrouped);
  table_->RegisterClass<TableViewCell>(kCellIdentifier);
  table_->SetDataSource(this);
  table_->SetDelegate(this);
  root.AddSubview(table_);
  root.BringSubviewToFront(navBar().get());
}

int QVTWVROptionController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(OptionArray_.size());
}

std::shared_ptr<TableViewCell> QVTWVROptionController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, kCellIdentifier);
  Label& text = cell->text_label();
  // A literal (a host name, "Infra") is no key and shows as it is.
  text.SetText(Localized(OptionArray_[static_cast<size_t>(path.row)]));
  text.SetFont(Font::System(17));
  text.SetNumberOfLines(0);
  return cell;
}

double QVTWVROptionController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }

void QVTWVROptionController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (!page_ || path.row < 0 || static_cast<size_t>(path.row) >= page_->table.size()) return;
  const int32_t value = page_->table[static_cast<size_t>(path.row)].value;
  if (QVTWVROptionDelegate* d = delegate_.get()) d->ReturnOptionWith(value, WVRPage_);
  LeaveScreen();
}

}  // namespace qvt
