// The small panel of the card list's range search: a start label, an end
// label and a find button, built from the nib "ChooseDate". Find refuses
// while a label still reads its placeholder.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace qvt {

class ChooseDateView : public ui::View {
 public:
  // The nib's first object, placed at `frame`.
  static std::shared_ptr<ChooseDateView> Make(const ui::Rect& frame);

  std::shared_ptr<ui::Label> startDate;
  std::shared_ptr<ui::Label> endDate;
  std::shared_ptr<ui::Button> findButton;
  std::function<void()> chooseDateBlock;

  void findAction();
  void AwakeFromNib() override;
};

}  // namespace qvt
