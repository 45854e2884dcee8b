// The settings menu of one WVR: nine rows, each pushing one settings page
// of the same WVR (by its place in the device list). The menu leaves to the device list, with
// whatever it pushed, when the device list refreshes every device, and when
// the app goes to the background while the WVR is offline or disconnected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/set_up_menu_list.h"
#include "app/shell/app_services.h"

namespace qvt {

class QVTWVRSetUpController : public QVTSetUpMenuList {
 public:
  QVTWVRSetUpController(const AppServices& services, int32_t WVRIndex);
  ~QVTWVRSetUpController() override;

  int32_t WVRIndex() const { return WVRIndex_; }
  const std::vector<std::string>& SetupImageArray() const { return Icons(); }
  const std::vector<std::string>& SetupTextArray() const { return Titles(); }
  ui::TableView* SetUpTable() const { return table(); }
  // The class of the page a row pushes ("QVTWVRDeviceInfoController"), and
  // whether it is built; empty past the last row.
  static std::string PageClassOfRow(int row);
  static bool IsRowBuilt(int row);

  // Back to the root of the navigation stack, without animation.
  void CloseWVRSetView();
  // CloseWVRSetView when the WVR is offline (9) or disconnected (11).
  void CloseWVRSetUpView();

  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;

 private:
  AppServices services_;
  const int32_t WVRIndex_;
};

}  // namespace qvt
