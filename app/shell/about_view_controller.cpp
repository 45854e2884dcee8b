/*
 * The About tab screen: a grouped table with one row in each of three sections, driven by
 * kAboutRows, with the build version drawn inside the table. Selecting a row pushes the system
 * settings, mail feedback or help screen onto the navigation stack.
 */
#include "app/shell/about_view_controller.h"

#include "app/shell/help_controller.h"
#include "app/shell/mail_feedback_controller.h"
#include "app/shell/shared_cells.h"
#include "app/shell/system_set_controller.h"
#include "platform/core/bundle.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The bottom space kept free for the tab bar, so the table's last rows are not hidden under it.
constexpr double kTabBarRoom = 50;

struct AboutRow {
  const char* text_key;
  const char* icon;
};
// The order of these rows is the section number, and it must match the cases in DidSelectRow.
constexpr AboutRow kAboutRows[] = {
    {"loc_SystemSet", "info_systemset"},
    {"loc_MailToAuth", "info_mail"},
    {"loc_Help", "info_help"},
};
// Used as the section count, with each section holding one row.
constexpr int kRowCount = static_cast<int>(std::size(kAboutRows));

// The build version (not the short version string the guide compares).
std::string BuildVersion() {
  // A missing or non-string value gives an empty string, so the label then ends in ":V" with
  // nothing after it.
  const nlohmann::json value = Bundle::Main().InfoValue("CFBundleVersion");
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

QVTAboutViewController::QVTAboutViewController(ScreenArgs args) : args_(std::move(args)) {
  SetTitle(Localized("loc_About"));
  TabBarItem& item = tab_bar_item();
  item.SetImage(ui::Image::Named("index_bottom_icon_info_default"));
  item.SetSelectedImage(ui::Image::Named("index_bottom_icon_info_over"));
}

void QVTAboutViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  CreateAboutUI();
}

void QVTAboutViewController::CreateAboutUI() {
  View& root = *view();
  auto item = std::make_shared<NavigationItem>();
  lbTitle_ = MakeTitleLabel(Localized("loc_About"));
  item->SetTitleView(lbTitle_);
  navBar()->SetItems({item});

  const Rect b = root.bounds();
  // The table runs from under the navigation bar to kTabBarRoom above the bottom of the root view.
  tblDataView_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight - kTabBarRoom),
                                             TableViewStyle::kGrouped);
  tblDataView_->SetSeparatorStyle(TableViewCellSeparatorStyle::kSingleLine);
  // The shared cell nibs are registered before this screen's own about cell.
  RegisterSharedCellNibs();
  tblDataView_->RegisterNib(Nib::Named(QVTAboutCell::kNibName), kCellIdentifier);
  tblDataView_->SetDataSource(this);
  tblDataView_->SetDelegate(this);
  root.AddSubview(tblDataView_);

  const Rect t = tblDataView_->bounds();
  VLabel_ = std::make_shared<Label>(Rect(0, 0, b.width(), 20),
                                    Localized("loc_VersionNum") + ":V" + BuildVersion());
  VLabel_->SetTextColor(Color::Gray());
  VLabel_->SetFont(Font::System(10));
  VLabel_->SetTextAlignment(TextAlignment::kCenter);
  VLabel_->SetBackgroundColor(Color::Clear());
  // The label is centred at a fixed share of the table's height and added to the table itself, so
  // it scrolls with the rows.
  VLabel_->SetCenter({t.width() / 2, t.height() * kVersionHeightShare});
  tblDataView_->AddSubview(VLabel_);
}

int QVTAboutViewController::NumberOfSections(TableView& /*table*/) { return kRowCount; }

int QVTAboutViewController::NumberOfRows(TableView& /*table*/, int /*section*/) { return 1; }

std::shared_ptr<TableViewCell> QVTAboutViewController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTAboutCell>(table.DequeueReusableCell(kCellIdentifier, path));
  // A dequeued cell of another class, or a section outside the rows, gets a blank plain cell
  // instead of a crash.
  if (!cell || path.section < 0 || path.section >= kRowCount) return std::make_shared<TableViewCell>();
  const AboutRow& row = kAboutRows[path.section];
  cell->lblMsg->SetText(Localized(row.text_key));
  cell->imgView->SetImage(ui::Image::Named(row.icon));
  cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
  return cell;
}

double QVTAboutViewController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return 60; }

double QVTAboutViewController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 15; }

// A half-point footer gives each section a hairline below it.
double QVTAboutViewController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 0.5; }

void QVTAboutViewController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  std::shared_ptr<ViewController> next;
  switch (path.section) {
    case 0:
      next = std::make_shared<QVTSystemSetController>(args_.services);
      break;
    case 1:
      // The support address comes from the services when they are set, else from the default
      // address.
      next = std::make_shared<QVTMailFeedbackController>(
          args_.services ? args_.services->support_address : std::string(AppServices::kDefaultSupportAddress));
      break;
    case 2:
      next = std::make_shared<QVTHelpController>();
      break;
    // Any other section pushes nothing.
    default:
      return;
  }
  // The push happens only while this screen sits in a navigation controller; otherwise the tap
  // only deselects the row.
  if (NavigationController* nav = navigation_controller()) nav->PushViewController(next, true);
}

std::shared_ptr<ViewController> MakeAboutScreen(const ScreenArgs& args) {
  return std::make_shared<QVTAboutViewController>(args);
}

}  // namespace qvt
