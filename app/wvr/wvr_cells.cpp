#include "app/wvr/wvr_cells.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kRowWidth = 320;
constexpr double kRowHeight = 60;
constexpr double kMargin = 15;
constexpr double kTitleWidth = 130;

void InfoRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTWVRInfoCell>(TableViewCellStyle::kDefault, QVTWVRInfoCell::kNibName));
  cell->SetFrame({0, 0, kRowWidth, kRowHeight});
  View* content = cell->content_view();
  auto title = std::make_shared<Label>(Rect(kMargin, 15, kTitleWidth, 30));
  title->SetFont(Font::System(16));
  title->SetTextColor(Color::Black());
  nib.Outlet("QVTWVRTitleLabel", cell->QVTWVRTitleLabel, title, content);
  auto value = std::make_shared<Label>(Rect(kMargin + kTitleWidth + 10, 15, 150, 30));
  value->SetFont(Font::System(15));
  value->SetTextColor(Color::DarkGray());
  value->SetTextAlignment(TextAlignment::kRight);
  nib.Outlet("QVTWVRInfoLabel", cell->QVTWVRInfoLabel, value, content);
}

}  // namespace

void RegisterWVRCellNibs() {
  static std::once_flag once;
  std::call_once(once, [] { Nib::Register(QVTWVRInfoCell::kNibName, InfoRecipe); });
}

void QVTWVRInfoCell::AwakeFromNib() {
  QVTValueRowCell::AwakeFromNib();
  QVTWVRTitleLabel->SetAdjustsFontSizeToFitWidth(true);
  QVTWVRInfoLabel->SetAdjustsFontSizeToFitWidth(true);
}

void QVTWVRInfoCell::LayoutSubviews() {
  QVTValueRowCell::LayoutSubviews();
  // The value keeps its distance from the row's right end; both stay
  // centred in rows of any height.
  const Rect content = content_view()->bounds();
  for (Label* label : {QVTWVRTitleLabel.get(), QVTWVRInfoLabel.get()}) {
    Rect f = label->frame();
    f.origin.y = (content.height() - f.height()) / 2;
    if (label == QVTWVRInfoLabel.get()) f.size.width = std::max(0.0, content.width() - kMargin - f.MinX());
    label->SetFrame(f);
  }
}

}  // namespace qvt
