// A device's row in the device list, from the nib "QVTDeviceCell": its
// snapshot, type icon, name and status, the weak-password warning (a
// button and a text) and up to three buttons at the right end (arm or
// battery level, accessories, settings). The list fills it; the cell only
// places what is shown.
#pragma once

#include <memory>

#include "app/shell/theme.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

// Registers the nib's recipe (once; later calls do nothing).
void RegisterDeviceCellNib();

class QVTDeviceCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTDeviceCell";
  static constexpr double kRowHeight = kDeviceRowHeight;

  using ui::TableViewCell::TableViewCell;
  // What initWithStyle:reuseIdentifier: gives: the nib's first object.
  static std::shared_ptr<QVTDeviceCell> FromNib();

  // The name shrinks its text to fit.
  void AwakeFromNib() override;
  // The buttons keep to the right end, the shown ones side by side with
  // settings rightmost; the warning button takes the arm button's place
  // when that and the accessories button are hidden; the status and the
  // warning text end before the leftmost shown button. A level picture
  // (wider than high) keeps its proportions in the arm button's place.
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> imgSnapshot;
  std::shared_ptr<ui::ImageView> imgDeviceType;
  std::shared_ptr<ui::Label> lbDeviceName;
  std::shared_ptr<ui::Label> lbStatus;
  std::shared_ptr<ui::Button> lbAlarmIPCBtn;
  std::shared_ptr<ui::Button> lbPartsManBtn;
  std::shared_ptr<ui::Button> lbSetBtn;
  std::shared_ptr<ui::Button> lbUserBtn;
  std::shared_ptr<ui::Label> passwordToast;
};

}  // namespace qvt
