/*
 * Fills the message tab's device table from the device manager each time the table draws, and
 * sends a tapped row to that device's records. The constructor sets the tab item; ViewDidLoad
 * builds the table under a title-only bar and observes the four refresh notifications, each of
 * which reloads the table on the main loop, as every appearance does too. A camera or doorbell
 * type row opens QVTNewCloudController with the row as its device index, a WVR row asks the router
 * for its record search screen, and a row of any other type is drawn blank and does nothing when
 * tapped.
 */
#include "app/records/cloud_view_controller.h"

#include <algorithm>

#include "app/records/cloud_cells.h"
#include "app/records/new_cloud_controller.h"
#include "app/records/records_text.h"
#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The notifications after which the device list may have changed; ViewDidLoad makes each of them
// reload the table.
constexpr std::string_view kRefreshNames[] = {
    AppNotification::kAddDeviceRefresh,
    AppNotification::kEditDeviceRefresh,
    AppNotification::kAddEditRefresh,
    AppNotification::kDeviceListRefresh,
};

}  // namespace

QVTCloudViewController::QVTCloudViewController(const AppServices& services, const ScreenRouter* router)
    : services_(services), router_(router) {
  RegisterRecordCellNibs();
  TabBarItem& item = tab_bar_item();
  item.SetTitle(Localized("loc_MyNews"));
  item.SetImage(ui::Image::Named("index_bottom_icon_cloud_default"));
  item.SetSelectedImage(ui::Image::Named("index_bottom_icon_cloud_over"));
}

QVTCloudViewController::~QVTCloudViewController() {
  // Stops observing before this object goes, since the observers' lambdas capture this.
  if (services_.notifications) services_.notifications->RemoveObserver(this);
}

std::string QVTCloudViewController::JudgeListStatuWith(int32_t status, int32_t deviceType) {
  const std::string_view key = CloudStatusKey(status, deviceType);
  // A status and type pair with no text gives an empty string rather than a lookup of an empty
  // key.
  return key.empty() ? std::string() : Localized(key);
}

void QVTCloudViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  CreateMyMessageUI();
  if (services_.notifications) {
    for (std::string_view name : kRefreshNames) {
      // Posted on the main thread; a post from elsewhere is moved there.
      services_.notifications->AddObserver(this, std::string(name), [this](const Notification&) {
        services_.main_loop->RunAsync([this] { RefreshCloudView(); }, &jobs_);
      });
    }
  }
}

void QVTCloudViewController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  // Reloads on every appearance, since names, statuses and pictures are read from the devices only
  // when a row is drawn.
  RefreshCloudView();
}

void QVTCloudViewController::CreateMyMessageUI() {
  auto item = ShowTitleOnlyBar("loc_MyNews");
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
  const Rect b = view()->bounds();
  // The table starts under the bar at kBarHeight and fills the rest of the view's height.
  CloudTable_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                            TableViewStyle::kGrouped);
  CloudTable_->SetDataSource(this);
  CloudTable_->SetDelegate(this);
  CloudTable_->SetRowHeight(kRowHeight);
  CloudTable_->SetSectionHeaderHeight(kHeaderHeight);
  CloudTable_->RegisterNib(Nib::Named("QVTCloudCell"), "CloudCell");
  view()->AddSubview(CloudTable_);
}

void QVTCloudViewController::RefreshCloudView() {
  if (CloudTable_) CloudTable_->ReloadData();
}

int QVTCloudViewController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  // One row per device of the manager, none without a manager; CellForRow and DidSelectRow index
  // the manager by the same row.
  return services_.device_manager ? static_cast<int>(services_.device_manager->DeviceCount()) : 0;
}

std::shared_ptr<TableViewCell> QVTCloudViewController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTCloudCell>(table.DequeueReusableCell("CloudCell", path));
  // A dequeued cell that is not a QVTCloudCell gives a plain empty cell.
  if (!cell) return std::make_shared<TableViewCell>();
  const DevicePtr device = services_.device_manager->DeviceAtIndex(path.row);
  const int32_t type = device ? device->DeviceType() : -1;
  if (!device || (!IsCloudCameraType(type) && type != kDeviceWVR)) {
    // A row the tab does not fill shows nothing of the device it showed
    // before the table reused it.
    cell->DeviceImage->SetImage({});
    cell->DeviceTypeImage->SetImage({});
    cell->DeviceName->SetText({});
    cell->DeviceStatus->SetText({});
    return cell;
  }
  const int32_t status = device->Status();

  Label& name = *cell->DeviceName;
  name.SetFont(Font::BoldSystem(kBodyFontSize));
  name.SetText(device->DeviceName());
  // The label is as wide as the name in the bold font, up to kNameMaxWidth: a name measuring 300
  // points gets a 220-point label.
  const double width = std::min(kNameMaxWidth, MeasureText(name.text(), name.font()).width);
  name.SetFrame({91, 8, width, 21});

  cell->DeviceStatus->SetText(JudgeListStatuWith(status, type));

  // The device's last picture when it has one, else the placeholder picture of its type.
  if (const auto snapshot = device->Snapshot()) {
    cell->DeviceImage->SetImage(ui::Image::FromPixels(*snapshot));
  } else {
    cell->DeviceImage->SetImageNamed(CloudPlaceholderPicture(type));
  }

  // Types without an icon (4, 7) show none rather than a reused row's.
  const std::string_view icon = CloudTypeIcon(type, status);
  if (icon.empty()) {
    cell->DeviceTypeImage->SetImage({});
  } else {
    cell->DeviceTypeImage->SetImageNamed(icon);
  }
  return cell;
}

void QVTCloudViewController::DidSelectRow(TableView& table, IndexPath path) {
  // Deselected first, so the row is not left highlighted when the user comes back.
  table.DeselectRow(path, true);
  const DevicePtr device = services_.device_manager ? services_.device_manager->DeviceAtIndex(path.row) : nullptr;
  NavigationController* nav = navigation_controller();
  if (!device || !nav) return;
  const int32_t type = device->DeviceType();
  // Camera and doorbell types go to the record browser, which gets the row as its device index;
  // the WVR page is made by the router from the row and type in ScreenArgs, and without a router a
  // WVR row does nothing.
  if (IsCloudCameraType(type)) {
    auto browser = std::make_shared<QVTNewCloudController>(services_, router_);
    browser->setCloudIndex(path.row);
    nav->PushViewController(browser, true);
  } else if (type == kDeviceWVR && router_) {
    ScreenArgs args;
    args.index = path.row;
    args.device_type = type;
    nav->PushViewController(router_->Make(ScreenRole::kWVRRecordSearch, args), true);
  }
}

}  // namespace qvt
