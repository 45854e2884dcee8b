// The settings menus a device's settings button opens: the camera menu
// (mains-powered cameras and doorbells: types 0, 3, 4, 5, 7, 21) and the
// battery-device menu (types 8 and 9). Each is a list of icon-and-title
// rows whose taps push the row's settings screen (settings_screens.h) for
// the same device; the menus themselves talk to no device.
//
// The camera menu tells its rows apart by icon name ("camera_set_alarm" is
// the clock, "camera_set_alarming" the alarm), leaves to the device list
// when the app goes to the background, with whatever it pushed, and knows
// the key "0104" (the access point) that no row carries. The battery menu
// tells its rows apart by title key, stays when the app goes to the
// background, and keeps its device awake through the relay client from its
// load until it is released, across the screens it pushes: its opener does
// not call SendSetting itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/kit/set_up_menu_list.h"
#include "app/settings/settings_screens.h"
#include "app/shell/app_services.h"
#include "device/device.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSettingsMenu : public QVTSetUpMenuList {
 public:
  // A key a tap can carry and the screen it opens.
  struct Destination {
    const char* key;
    SettingsScreen screen;
  };

  QVTSettingsMenu(const AppServices& services, int32_t index);

  int32_t index() const { return index_; }
  // The device at the index when the menu was made (not kept alive by it).
  std::shared_ptr<QVTDevice> device() const { return device_.lock(); }

  // What a tap on the row opens; none for a key no screen has.
  std::optional<SettingsScreen> ScreenOfRow(int row) const;
  // What a tap with this key opens.
  std::optional<SettingsScreen> ScreenOfKey(const std::string& key) const;

  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  const AppServices& services() const { return services_; }
  // The key a tap on the row carries: its icon or its title.
  virtual const std::string& KeyOfRow(size_t row) const = 0;
  virtual std::span<const Destination> Destinations() const = 0;

 private:
  AppServices services_;
  int32_t index_;
  std::weak_ptr<QVTDevice> device_;
};

class QVTDeviceSetUpController : public QVTSettingsMenu {
 public:
  // `type`: the device's type code, as the opener read it.
  QVTDeviceSetUpController(const AppServices& services, int32_t row, int32_t type);

  int32_t row() const { return index(); }
  int32_t Type() const { return type_; }
  const std::vector<std::string>& SetupImageArray() const { return Icons(); }
  const std::vector<std::string>& SetupTextArray() const { return Titles(); }
  ui::TableView* SetUpTable() const { return table(); }

  // Back to the root of the navigation stack, without animation.
  void ControllerBackToPreView();
  // ControllerBackToPreView when the device is offline (9) or disconnected
  // (11); nothing otherwise.
  void CloseSetUpView();

 protected:
  void ViewDidLoad() override;
  const std::string& KeyOfRow(size_t row) const override { return Icons()[row]; }
  std::span<const Destination> Destinations() const override;

 private:
  int32_t type_;
};

class QVTBatteryDoorbellController : public QVTSettingsMenu {
 public:
  QVTBatteryDoorbellController(const AppServices& services, int32_t BatteryIndex);
  // Ends the keep-awake it started.
  ~QVTBatteryDoorbellController() override;

  int32_t BatteryIndex() const { return index(); }
  const std::vector<std::string>& TitleArr() const { return Titles(); }
  const std::vector<std::string>& ImageArr() const { return Icons(); }

 protected:
  void ViewDidLoad() override;
  const std::string& KeyOfRow(size_t row) const override { return Titles()[row]; }
  std::span<const Destination> Destinations() const override;

 private:
  std::shared_ptr<QVTSocketManager> keep_awake_;  // the relay client it asked
};

}  // namespace qvt
