// Table cells that screens of several folders take from nibs, with their
// nib recipes. RegisterSharedCellNibs() registers every recipe under its
// nib's name (the app delegate does it when it is made); a screen then
// registers the nib on its table under its own reuse identifier:
//   table->RegisterNib(ui::Nib::Named(QVTAboutCell::kNibName), "AboutCellIdentity");
// The layouts are the app's own: each fits the row heights the screens give.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/nib.h"
#include "platform/ui/table_view.h"

namespace qvt {

// Registers the recipes (once; later calls do nothing).
void RegisterSharedCellNibs();

// Centres the view in the row's height (rows are 44 to 80 points high).
void CentreVertically(const ui::TableViewCell& cell, ui::View* view);

// An icon and a text that shrinks to fit its width (the about list, the
// settings menus, the add-device and device-type screens).
class QVTAboutCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTAboutCell";
  using ui::TableViewCell::TableViewCell;
  void AwakeFromNib() override;
  // Icon and text stay centred in rows of any height.
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> imgView;
  std::shared_ptr<ui::Label> lblMsg;
};

// A picture, a text and a refresh button (the device list's add row, the
// four-view device list, the SD-card settings).
class QVTAddDeviceCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTAddDeviceCell";
  using ui::TableViewCell::TableViewCell;
  // What initWithStyle:reuseIdentifier: gives: the nib's first object.
  static std::shared_ptr<QVTAddDeviceCell> FromNib();
  // The button keeps to the right end and the text takes the width between
  // (up to the edge when the button is hidden);
  // all stay centred in rows of any height.
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> imgView;
  std::shared_ptr<ui::Label> lblMsg;
  std::shared_ptr<ui::Button> RefreshBtn;
};

// A found device: its type's icon, its name and its DID (the LAN search,
// the Wi-Fi wizard and the smart-connection screen).
class QVTSearchDeviceCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTSearchDeviceCell";
  using ui::TableViewCell::TableViewCell;

  std::shared_ptr<ui::ImageView> DeviceTypeImage;
  std::shared_ptr<ui::Label> DeviceTypeLabel;
  std::shared_ptr<ui::Label> DeviceIDLabel;
};

// A text that shrinks to fit and an on/off switch (the app settings and
// many device settings pages).
class QVTMailSwitchCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTMailSwitchCell";
  using ui::TableViewCell::TableViewCell;
  void AwakeFromNib() override;
  // The switch keeps to the right end and the text takes the width between;
  // both stay centred in rows of any height.
  void LayoutSubviews() override;

  std::shared_ptr<ui::Label> MailLabel;
  std::shared_ptr<ui::Switch> MailSwitch;
};

// A picture, a text and a refresh button made in code (no nib); no screen
// uses it.
class MyQVTTableViewCell : public ui::TableViewCell {
 public:
  explicit MyQVTTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::kDefault,
                              std::string reuse_identifier = {});
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> imgView;
  std::shared_ptr<ui::Label> lblMsg;
  std::shared_ptr<ui::Button> RefreshBtn;
};

// A scene: its picture, its name (shrinks to fit), a setting button and a
// selection mark; no behaviour of its own (the scene-mode list).
class QVTSceneModeCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTSceneModeCell";
  using ui::TableViewCell::TableViewCell;
  void AwakeFromNib() override;
  // The button and the mark keep to the right end, the name takes the
  // width between.
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> ModeImage;
  std::shared_ptr<ui::Label> ModeLabel;
  std::shared_ptr<ui::Button> SettingButton;
  std::shared_ptr<ui::ImageView> SelectImage;
};

}  // namespace qvt
