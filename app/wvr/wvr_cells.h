// The cells of the WVR pages, each taken from the nib of its own name;
// RegisterWVRCellNibs() registers the recipes. QVTWVRInfoCell is the
// two-label value cell: the name of a value and the value, both shrinking
// their font to fit. The accessories screen lists a channel camera in a
// QVTWVRCameraCell (its state picture, name and MAC address) and an
// accessory in a QVTWVRPartsManagerCell (a picture and its name).
#pragma once

#include <memory>

#include "app/kit/settings_cells.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace qvt {

void RegisterWVRCellNibs();

class QVTWVRInfoCell : public QVTValueRowCell {
 public:
  static constexpr const char* kNibName = "QVTWVRInfoCell";
  using QVTValueRowCell::QVTValueRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowTitle() const override { return QVTWVRTitleLabel.get(); }
  ui::Label* RowValue() const override { return QVTWVRInfoLabel.get(); }

  std::shared_ptr<ui::Label> QVTWVRTitleLabel;
  std::shared_ptr<ui::Label> QVTWVRInfoLabel;
};

class QVTWVRCameraCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTWVRCameraCell";
  static constexpr const char* kIdentifier = "CameraCell";
  using ui::TableViewCell::TableViewCell;

  std::shared_ptr<ui::ImageView> WVRHeaderImage;
  std::shared_ptr<ui::Label> WVRHeaderTitle;
  std::shared_ptr<ui::Label> WVRSubtitle;
};

class QVTWVRPartsManagerCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTWVRPartsManagerCell";
  static constexpr const char* kIdentifier = "PartsCell";
  using ui::TableViewCell::TableViewCell;

  std::shared_ptr<ui::ImageView> WVRPartsImage;
  std::shared_ptr<ui::Label> WVRPartsTitle;
};

}  // namespace qvt
