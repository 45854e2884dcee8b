/*
 * Runs a timed LAN search screen. StartSearch hides the table behind a spinner, starts a numbered
 * round and sets this screen as the search's delegate. Each report is copied into a model and
 * moved to the main loop, where Append drops reports from older rounds and duplicate ids. When
 * kSearchTime passes, LoadSearchData detaches the search and shows the collected list. A tapped
 * row goes to the delegate and the screen pops; going to the background stops the search and pops
 * without animation.
 */
#include "app/devicelist/lan_search_controller.h"

#include <algorithm>

#include "app/devicelist/search_device_row.h"
#include "app/shell/shared_cells.h"
#include "base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

QVTLANSearchController::QVTLANSearchController(const AppServices& services) : services_(services) {
  // The shared cell nibs are registered here, before ViewDidLoad hands the search cell's nib to
  // the table.
  RegisterSharedCellNibs();
}

QVTLANSearchController::~QVTLANSearchController() {
  // Notifications stop first, so a background event cannot pop the screen while it is being
  // destroyed.
  StopObserving();
  // Waits for a delivery in progress; later answers reach nobody.
  StopSearch();
  CancelTimers();
}

void QVTLANSearchController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  Observe(SystemNotification::kDidEnterBackground,
          [this](const Notification&) { RunOnMain([this] { EnterBackground(); }); });
  view()->SetBackgroundColor(Color::White());
  CreateLANSearchUI();
  // A factory in services can supply the search; otherwise a QVTSearchDevice is made. It must
  // exist before StartSearch, which hands it this delegate.
  SDevice_ = services_.make_lan_search ? services_.make_lan_search() : std::make_unique<QVTSearchDevice>();
  StartSearch();
}

void QVTLANSearchController::CreateLANSearchUI() {
  std::shared_ptr<NavigationItem> item = ShowBar("loc_SearchDevice");
  // The title's label is narrow: a long title shrinks rather than losing its end.
  if (auto* title = dynamic_cast<Label*>(item->title_view().get())) title->SetAdjustsFontSizeToFitWidth(true);
  refresh_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 50, 40));
  refresh_->SetImage(ui::Image::Named("index_top_left_Refresh_over"), ControlStates::kNormal);
  refresh_->SetImage(ui::Image::Named("index_top_left_Refresh"), ControlStates::kHighlighted);
  refresh_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { BtnRefreshClick(); });
  item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(refresh_));

  View& root = *view();
  const Rect b = root.bounds();
  SearchTable_ = std::make_shared<TableView>(Rect(0, 63, b.width(), b.height() - kBarHeight), TableViewStyle::kGrouped);
  SearchTable_->SetDataSource(this);
  SearchTable_->SetDelegate(this);
  SearchTable_->RegisterNib(Nib::Named(QVTSearchDeviceCell::kNibName), kCellIdentifier);
  root.AddSubview(SearchTable_);
  root.BringSubviewToFront(navBar().get());

  Activity_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(0, 0, 100, 100));
  // Centred on the whole view, over the hidden table.
  Activity_->SetCenter(b.Center());
  root.AddSubview(Activity_);
}

void QVTLANSearchController::StartSearch() {
  // A refresh while the list still glides would pull it from under the finger.
  if (isScrolling_) return;
  // The list is emptied and the round advanced together, so nothing from an earlier round stays or
  // gets in.
  DeviceArray_.clear();
  ++round_;
  // The previous timer is cancelled, so an earlier round cannot end this one early.
  search_timer_.Invalidate();
  search_timer_ = ScheduleTimer(kSearchTime, false, [this] { LoadSearchData(); });
  SearchTable_->SetHidden(true);
  Activity_->StartAnimating();
  isSearching_ = true;
  isFinish_ = false;
  if (SDevice_) {
    // The delegate is set again each round because StopSearch clears it.
    SDevice_->setSearchDelegate(this);
    SDevice_->Search();
  }
}

void QVTLANSearchController::LoadSearchData() {
  // Reports already queued on the main loop can still arrive after this; Append then adds them
  // with their own reload.
  isFinish_ = true;
  StopSearch();
  isSearching_ = false;
  SearchTable_->SetHidden(false);
  SearchTable_->ReloadData();
}

void QVTLANSearchController::StopSearch() {
  if (Activity_) Activity_->StopAnimating();
  if (SDevice_) SDevice_->setSearchDelegate(nullptr);
}

void QVTLANSearchController::SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name,
                                          const std::string& addr, int32_t port, const std::string& deviceId,
                                          int32_t /*smartConnect*/) {
  QVTSearchDeviceModel model;
  model.DeviceType = deviceType;
  model.DeviceMac = mac;
  model.DeviceName = name;
  model.DeviceAddr = addr;
  model.port = port;
  model.DeviceID = deviceId;
  // The list belongs to the main thread: appends and reloads never meet.
  // The round is read here, while the search slot is held, so a late job
  // of an earlier round is recognised.
  RunOnMain([this, round = round_.load(), model = std::move(model)]() mutable { Append(round, std::move(model)); });
}

void QVTLANSearchController::Append(uint64_t round, QVTSearchDeviceModel model) {
  // Example: a report queued in round 3 that runs after a refresh has moved to round 4 is dropped.
  if (round != round_) return;
  // Duplicates are judged by DeviceID alone, so a later report for the same id with a new name or
  // address is ignored.
  const bool known = std::any_of(DeviceArray_.begin(), DeviceArray_.end(),
                                 [&](const QVTSearchDeviceModel& m) { return m.DeviceID == model.DeviceID; });
  if (known) return;
  DeviceArray_.push_back(std::move(model));
  // One that came in just before the end of its round is still shown.
  if (!isSearching_) SearchTable_->ReloadData();
}

void QVTLANSearchController::EnterBackground() {
  StopSearch();
  // Pops without animation, after the search is detached.
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(false);
}

int QVTLANSearchController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(DeviceArray_.size());
}

std::shared_ptr<TableViewCell> QVTLANSearchController::CellForRow(TableView& table, IndexPath path) {
  return SearchDeviceRow(table, path, kCellIdentifier, DeviceArray_);
}

double QVTLANSearchController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kRowHeight; }
double QVTLANSearchController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 15; }
double QVTLANSearchController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 1; }

void QVTLANSearchController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (path.row < 0 || static_cast<size_t>(path.row) >= DeviceArray_.size()) return;
  // The model is copied, so what the delegate receives does not depend on DeviceArray_.
  const QVTSearchDeviceModel model = DeviceArray_[static_cast<size_t>(path.row)];
  if (LANSearchDelegate* d = delegate_.get()) d->PassSearchModel(model);
  if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
}

// isScrolling_ is true only between the start and end of deceleration, and StartSearch refuses to
// run meanwhile.
void QVTLANSearchController::WillBeginDecelerating(ScrollView& /*scroll_view*/) { isScrolling_ = true; }
void QVTLANSearchController::DidEndDecelerating(ScrollView& /*scroll_view*/) { isScrolling_ = false; }

}  // namespace qvt
