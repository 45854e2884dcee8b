/*
 * Describes the nine WVR choice pages and builds an option list page for one of them, found by
 * page name. WVROptionPages holds each page's name, title key, table and column flag, and
 * FindWVROptionPage searches them. The controller builds its list from the found page's table and
 * passes each pick to its delegate along with the page name.
 */
#include "app/wvr/wvr_option_page.h"

#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The network type values are 0 and 1, shown as their fixed labels.
constexpr OptionItem kNetworkTypes[] = {
    {0, "", "Infra", nullptr, 0, 0},
    {1, "", "Adhoc", nullptr, 0, 0},
};

// The values run from 0 to 3, while the labels count channels from 1.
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
    // The search is linear with an exact name match; the first page matching the name wins.
    if (name == page.name) return &page;
  }
  return nullptr;
}

// Base classes are built before members, so page_name is still intact for the base's lookup. It is
// moved into WVRPage_ only afterwards, and page_ is then looked up again from WVRPage_.
QVTWVROptionController::QVTWVROptionController(std::string page_name, QVTWVROptionDelegate* delegate)
    : QVTOptionListPage(OptionListOf(FindWVROptionPage(page_name)), kCellIdentifier, true),
      WVRPage_(std::move(page_name)),
      page_(FindWVROptionPage(WVRPage_)),
      delegate_(delegate) {
  // For an unknown name the title stays unset.
  if (page_) SetTitle(Localized(page_->title));
}

void QVTWVROptionController::ViewDidLoad() {
  // This calls QVTViewController's ViewDidLoad directly, then sets up the bar and the option table
  // here.
  QVTViewController::ViewDidLoad();
  view()->SetBackgroundColor(Color::White());
  std::shared_ptr<NavigationItem> item = ShowBar(page_ ? page_->title : "");
  // A long title shrinks into its label rather than losing its end.
  if (auto* title = dynamic_cast<Label*>(item->title_view().get())) title->SetAdjustsFontSizeToFitWidth(true);
  AddOptionTable();
}

void QVTWVROptionController::Picked(int32_t value) {
  // The page name goes with the value, so one delegate can serve several pages. A delegate that is
  // gone is skipped.
  if (QVTWVROptionDelegate* d = delegate_.get()) d->ReturnOptionWith(value, WVRPage_);
}

}  // namespace qvt
