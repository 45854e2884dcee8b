// The two row cells of the alarm pages, each from a nib of its own name:
// an icon, a title and a switch (with an area label the camera's alarm
// page hides), and an icon, a title and the chosen value. The camera's
// alarm page and the battery-device alarm page use them.
#pragma once

#include <memory>

#include "app/kit/settings_cells.h"
#include "platform/ui/image_view.h"

namespace qvt {

// Registers the recipes (once; later calls do nothing).
void RegisterAlarmCellNibs();

class QVTSwitchSetUpCell : public QVTSwitchRowCell {
 public:
  static constexpr const char* kNibName = "QVTSwitchSetUpCell";
  using QVTSwitchRowCell::QVTSwitchRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowLabel() const override { return SetUpLabel.get(); }
  ui::Switch* RowSwitch() const override { return SetUpSwitch.get(); }

  std::shared_ptr<ui::ImageView> SetUpImageView;
  std::shared_ptr<ui::Label> SetUpLabel;
  std::shared_ptr<ui::Switch> SetUpSwitch;
  // Left of the switch; empty as loaded.
  std::shared_ptr<ui::Label> areaLabel;
};

class QVTLabelSetUpCell : public QVTValueRowCell {
 public:
  static constexpr const char* kNibName = "QVTLabelSetUpCell";
  using QVTValueRowCell::QVTValueRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowTitle() const override { return TitleLabel.get(); }
  ui::Label* RowValue() const override { return SelectedLabel.get(); }

  std::shared_ptr<ui::ImageView> LabelImageView;
  std::shared_ptr<ui::Label> TitleLabel;
  std::shared_ptr<ui::Label> SelectedLabel;
};

}  // namespace qvt
