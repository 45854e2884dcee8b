/*
 * Builds the four-button intelligent cell. Recipe lays out the cell and its four button outlets at
 * the nib's 320-point width, and RegisterNib registers that recipe once. AwakeFromNib styles the
 * button titles. PlaceButtons lays the buttons out again for another width using the same
 * ButtonFrame formula. StateColor maps a state to a colour.
 */
#include "app/settings/intelligent_cell.h"

#include <mutex>

#include "app/shell/theme.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kNibWidth = 320;

void Recipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTIntelligentCell>(TableViewCellStyle::kDefault, "IntelligentCell"));
  cell->SetFrame({0, 0, kNibWidth, QVTIntelligentCell::kRowHeight});
  View* content = cell->content_view();
  std::shared_ptr<Button>* outlets[] = {&cell->QVTIntelligentBtn1, &cell->QVTIntelligentBtn2,
                                        &cell->QVTIntelligentBtn3, &cell->QVTIntelligentBtn4};
  for (int n = 1; n <= 4; ++n) {
    // The outlet names QVTIntelligentBtn1 to 4 line up with the fields in `outlets`, in order.
    nib.Outlet("QVTIntelligentBtn" + std::to_string(n), *outlets[n - 1],
               std::make_shared<Button>(ButtonType::kCustom, QVTIntelligentCell::ButtonFrame(n, kNibWidth)), content);
  }
}

}  // namespace

void QVTIntelligentCell::RegisterNib() {
  static std::once_flag once;
  // call_once registers the recipe a single time, even if calls run concurrently.
  std::call_once(once, [] { Nib::Register(kNibName, Recipe); });
}

void QVTIntelligentCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  for (int n = 1; n <= 4; ++n) {
    Label& title = Btn(n)->title_label();
    title.SetFont(Font::System(kTitleFontSize));
    title.SetNumberOfLines(0);
    // Titles wrap; a word wider than the button makes it smaller instead,
    // clear of the button's edges.
    ShrinkToFit(title);
    Btn(n)->SetContentEdgeInsets({0, 3, 0, 3});
  }
}

Button* QVTIntelligentCell::Btn(int n) const {
  switch (n) {
    case 1: return QVTIntelligentBtn1.get();
    case 2: return QVTIntelligentBtn2.get();
    case 3: return QVTIntelligentBtn3.get();
    case 4: return QVTIntelligentBtn4.get();
    // Any n outside 1 to 4 gives nullptr; the loops here only ask for 1 to 4.
    default: return nullptr;
  }
}

Rect QVTIntelligentCell::ButtonFrame(int n, double width) {
  // The width left after four buttons is split into eight equal gaps, one on each side of each
  // button. With width 320 and button width B, the gap is (320 - 4B)/8; button 1 starts at one
  // gap, and button 2 at B plus three gaps.
  const double gap = (width - 4 * kButtonWidth) / 8;
  return {(n - 1) * kButtonWidth + (2 * (n - 1) + 1) * gap, kButtonTop, kButtonWidth, kButtonHeight};
}

std::optional<Color> QVTIntelligentCell::StateColor(int32_t state) {
  switch (state) {
    case 2: return AppGreen();
    case 1: return Color::RGB(207, 130, 20);
    case 0: return Color::RGB(202, 202, 202);
    // Any state outside 0 to 2 gives no colour.
    default: return std::nullopt;
  }
}

void QVTIntelligentCell::PlaceButtons(double width) {
  for (int n = 1; n <= 4; ++n) {
    // A button whose outlet is unset is skipped.
    if (Button* b = Btn(n)) b->SetFrame(ButtonFrame(n, width));
  }
}

}  // namespace qvt
