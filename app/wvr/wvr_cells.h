// The two-label value cell of the WVR pages: the name of a value and the
// value, both shrinking their font to fit. Taken from the nib of its own
// name; RegisterWVRCellNibs() registers the recipe.
#pragma once

#include <memory>

#include "app/settings/settings_cells.h"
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

}  // namespace qvt
