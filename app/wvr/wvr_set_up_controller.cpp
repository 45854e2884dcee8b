/*
 * Builds the WVR settings menu from one table of rows, each holding an icon, a title key, the
 * class name of the page it opens and a factory that makes that page for this WVR's index. The
 * constructor adds the rows to the menu in table order, so a selected row's position indexes the
 * same table when the page is pushed. Once the view loads, going to the background closes the menu
 * only if the WVR is offline or disconnected, while a device list refresh always pops to the root.
 * The destructor drops the refresh observer.
 */
#include "app/wvr/wvr_set_up_controller.h"

#include "app/wvr/wvr_parts_manage_controller.h"
#include "app/wvr/wvr_service_pages.h"
#include "app/wvr/wvr_settings_pages.h"
#include "app/wvr/wvr_wifi_set_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/core/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

using PageMaker = std::shared_ptr<ViewController> (*)(const AppServices&, int32_t);

// Generic factory that lets each row hold a plain PageMaker pointer; Page must be constructible
// from (services, index).
template <class Page>
std::shared_ptr<ViewController> Make(const AppServices& services, int32_t index) {
  return std::make_shared<Page>(services, index);
}

// The parts page needs UseCodingScreens called before it is pushed, so it cannot use the generic
// Make.
std::shared_ptr<ViewController> MakePartsManage(const AppServices& services, int32_t index) {
  auto screen = std::make_shared<QVTWVRPartsManageController>(services, index);
  screen->UseCodingScreens();
  return screen;
}

// One menu row; its position in kRows is both its place in the menu and the index DidSelectRow
// looks up.
struct MenuRow {
  const char* icon;
  const char* title;
  const char* page_class;
  PageMaker make;  // null: the page is not built yet
};

// Row 4 is the clock, whatever its icon says.
constexpr MenuRow kRows[] = {
    {"info", "loc_DeviceInfo", "QVTWVRDeviceInfoController", &Make<QVTWVRDeviceInfoController>},
    {"camera_set_wifi", "loc_WiFiSetup", "QVTWVRWIFISetController", &Make<QVTWVRWIFISetController>},
    {"wifi_content", "loc_APParameters", "QVTWVRAPSetController",
     &Make<QVTWVRAPSetController>},
    {"camera_set_user", "loc_UserSetup", "QVTWVRUserSetController", &Make<QVTWVRUserSetController>},
    {"camera_set_alarm", "loc_TimeSetup", "QVTWVRDeviceClockController",
     &Make<QVTWVRDeviceClockController>},
    {"camera_set_email", "loc_EmailSetup", "QVTWVRMailSetController",
     &Make<QVTWVRMailSetController>},
    {"recorde", "loc_VideoPlan", "QVTWVRVideoProgramController",
     &Make<QVTWVRVideoProgramController>},
    {"waring", "loc_AlarmService", "QVTWVRAlarmServiceController",
     &Make<QVTWVRAlarmServiceController>},
    {"AlarmIpc", "loc_PartsManagement", "QVTWVRPartsManageController", &MakePartsManage},
};

// Bounds check shared by every lookup: a negative row or one past the end (row 9 of nine rows)
// yields nullptr.
const MenuRow* RowAt(int row) {
  if (row < 0 || static_cast<size_t>(row) >= std::size(kRows)) return nullptr;
  return &kRows[row];
}

}  // namespace

QVTWVRSetUpController::QVTWVRSetUpController(const AppServices& services, int32_t WVRIndex)
    : services_(services), WVRIndex_(WVRIndex) {
  // Same order as kRows, which keeps path.row in DidSelectRow pointing at the matching row.
  for (const MenuRow& r : kRows) AddRow(r.icon, r.title);
}

// Undoes the AddObserver call made in ViewDidLoad.
QVTWVRSetUpController::~QVTWVRSetUpController() { services_.notifications->RemoveObserver(this); }

// Empty string when the row is out of range.
std::string QVTWVRSetUpController::PageClassOfRow(int row) {
  const MenuRow* r = RowAt(row);
  return r ? r->page_class : "";
}

// False both for an out-of-range row and for a row with a null factory.
bool QVTWVRSetUpController::IsRowBuilt(int row) {
  const MenuRow* r = RowAt(row);
  return r && r->make;
}

void QVTWVRSetUpController::ViewDidLoad() {
  QVTSetUpMenuList::ViewDidLoad();
  // CloseWVRSetUpView checks the device status first, so going to the background leaves an online
  // WVR's menu open.
  Observe(SystemNotification::kDidEnterBackground, [this](const Notification&) { CloseWVRSetUpView(); });
  // A device list refresh closes the menu whatever the device status.
  services_.notifications->AddObserver(this, std::string(AppNotification::kDeviceListRefresh),
                                       [this](const Notification&) { CloseWVRSetView(); });
}

void QVTWVRSetUpController::CloseWVRSetView() {
  if (NavigationController* nav = navigation_controller()) nav->PopToRootViewController(false);
}

void QVTWVRSetUpController::CloseWVRSetUpView() {
  // With no device manager, or no device at this index, the menu stays open.
  const DevicePtr device = services_.device_manager ? services_.device_manager->DeviceAtIndex(WVRIndex_) : nullptr;
  if (device && (device->Status() == kStatusOffline || device->Status() == kStatusDisconnected)) CloseWVRSetView();
}

void QVTWVRSetUpController::DidSelectRow(TableView& table, IndexPath path) {
  // Deselects before the checks so the highlight clears even when nothing is pushed.
  table.DeselectRow(path, true);
  const MenuRow* row = RowAt(path.row);
  if (!row || !row->make) return;
  // Without a navigation controller the tap does nothing.
  if (NavigationController* nav = navigation_controller()) nav->PushViewController(row->make(services_, WVRIndex_), true);
}

}  // namespace qvt
