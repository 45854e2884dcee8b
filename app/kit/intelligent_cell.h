// The four-button row of the smart-alarm screens (the camera's and the
// WVR's), from the nib "QVTIntelligentCell": one button per accessory code
// of a zone. The cell only holds the buttons and sets their title font; the
// screen places, tags, titles and colours them, with the helpers here that
// both screens share (placement and the colour of a code's state).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTIntelligentCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTIntelligentCell";
  static constexpr double kRowHeight = 50;
  static constexpr double kButtonWidth = 70;
  static constexpr double kButtonHeight = 40;
  static constexpr double kButtonTop = 5;
  static constexpr double kTitleFontSize = 14;

  // Registers the nib's recipe (once; later calls do nothing).
  static void RegisterNib();

  using ui::TableViewCell::TableViewCell;
  void AwakeFromNib() override;

  // Buttons 1 to 4 by number (null for any other number).
  ui::Button* Btn(int n) const;

  // Button n (1-4) in a view `width` wide: four 70-point buttons with
  // equal gaps, half gaps at the ends.
  static ui::Rect ButtonFrame(int n, double width);
  // A code's state as a background colour: 2 learned (green), 1 learning
  // (amber), 0 not learned (grey); none for any other value.
  static std::optional<ui::Color> StateColor(int32_t state);
  // Places the four buttons for a view `width` wide.
  void PlaceButtons(double width);

  std::shared_ptr<ui::Button> QVTIntelligentBtn1;
  std::shared_ptr<ui::Button> QVTIntelligentBtn2;
  std::shared_ptr<ui::Button> QVTIntelligentBtn3;
  std::shared_ptr<ui::Button> QVTIntelligentBtn4;
};

}  // namespace qvt
