/*
 * Builds two settings row cells, a switch row and a value row, from recipes registered under their
 * nib names. Each recipe places the subviews at fixed frames for a kRowWidth by kRowHeight design
 * row. LayoutSubviews then re-anchors the right-hand controls to the content view's actual width,
 * gives the title whatever width is left, and centres every subview vertically. AwakeFromNib lets
 * the titles wrap and shrink their font to fit.
 */
#include "app/settings/alarm_cells.h"

#include <algorithm>
#include <mutex>

#include "app/shell/shared_cells.h"
#include "app/shell/theme.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kRowWidth = kCellLayoutWidth;
constexpr double kRowHeight = kListRowHeight;
constexpr double kMargin = kCellMargin;

// Row text defaults to 16-point black, and callers restyle the label this returns.
std::shared_ptr<Label> RowText(Rect frame, double size = 16) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(Font::System(size));
  label->SetTextColor(Color::Black());
  return label;
}

// Aspect fit keeps an icon of any shape inside the 25-point square.
std::shared_ptr<ImageView> Icon() {
  auto icon = std::make_shared<ImageView>(Rect(kMargin, 17.5, 25, 25));
  icon->SetContentMode(ContentMode::kScaleAspectFit);
  return icon;
}

void SwitchRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTSwitchSetUpCell>(TableViewCellStyle::kDefault, "SwitchCell"));
  cell->SetFrame({0, 0, kRowWidth, kRowHeight});
  View* content = cell->content_view();
  nib.Outlet("SetUpImageView", cell->SetUpImageView, Icon(), content);
  nib.Outlet("SetUpLabel", cell->SetUpLabel, RowText(Rect(52, 10, 150, 40)), content);
  // Right alignment keeps the area text next to the switch; LayoutSubviews puts the label's right
  // edge 4 points before the switch.
  auto& area = nib.Outlet("areaLabel", cell->areaLabel, RowText(Rect(200, 15, 50, 30), 14), content);
  area.SetTextColor(AppBlue());
  area.SetTextAlignment(TextAlignment::kRight);
  nib.Outlet("SetUpSwitch", cell->SetUpSwitch, std::make_shared<Switch>(Rect(254, 14.5, 51, 31)), content);
}

void LabelRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTLabelSetUpCell>(TableViewCellStyle::kDefault, "LabelCell"));
  cell->SetFrame({0, 0, kRowWidth, kRowHeight});
  View* content = cell->content_view();
  nib.Outlet("LabelImageView", cell->LabelImageView, Icon(), content);
  nib.Outlet("TitleLabel", cell->TitleLabel, RowText(Rect(52, 10, 150, 40)), content);
  auto& value = nib.Outlet("SelectedLabel", cell->SelectedLabel, RowText(Rect(205, 10, 100, 40), 15), content);
  value.SetTextColor(Color::DarkGray());
  value.SetTextAlignment(TextAlignment::kRight);
}

}  // namespace

void QVTSwitchSetUpCell::AwakeFromNib() {
  QVTSwitchRowCell::AwakeFromNib();
  SetUpLabel->SetNumberOfLines(0);
  SetUpLabel->SetAdjustsFontSizeToFitWidth(true);
}

void QVTSwitchSetUpCell::LayoutSubviews() {
  QVTSwitchRowCell::LayoutSubviews();
  // The switch keeps to the right end, the area label left of it, and the
  // title takes the width up to them.
  const double width = content_view()->bounds().width();
  // Example: a 375-wide content view with kMargin 15 puts the switch at x 309 and the area label
  // at 309 - 4 - 50 = 255. The title, which starts at 52, gets 255 - 8 - 52 = 195.
  Rect on = SetUpSwitch->frame();
  on.origin.x = width - kMargin - on.width();
  SetUpSwitch->SetFrame(on);
  Rect area = areaLabel->frame();
  area.origin.x = on.MinX() - 4 - area.width();
  areaLabel->SetFrame(area);
  Rect title = SetUpLabel->frame();
  // A hidden or empty area label gives its room to the title, which then runs to 8 points before
  // the switch.
  const double end = areaLabel->hidden() || areaLabel->text().empty() ? on.MinX() : area.MinX();
  // The floor at zero keeps a crowded row from giving the title a negative width.
  title.size.width = std::max(0.0, end - 8 - title.MinX());
  SetUpLabel->SetFrame(title);
  for (View* v : {static_cast<View*>(SetUpImageView.get()), static_cast<View*>(SetUpLabel.get()),
                  static_cast<View*>(areaLabel.get()), static_cast<View*>(SetUpSwitch.get())}) {
    CentreVertically(*this, v);
  }
}

void QVTLabelSetUpCell::AwakeFromNib() {
  QVTValueRowCell::AwakeFromNib();
  for (Label* label : {TitleLabel.get(), SelectedLabel.get()}) {
    label->SetNumberOfLines(0);
    label->SetAdjustsFontSizeToFitWidth(true);
  }
}

void QVTLabelSetUpCell::LayoutSubviews() {
  QVTValueRowCell::LayoutSubviews();
  const double width = content_view()->bounds().width();
  // The value label sits 8 points from the right edge. On a 375-wide row it starts at 267, which
  // leaves the title 267 - 4 - 52 = 211.
  Rect value = SelectedLabel->frame();
  value.origin.x = width - 8 - value.width();
  SelectedLabel->SetFrame(value);
  Rect title = TitleLabel->frame();
  title.size.width = std::max(0.0, value.MinX() - 4 - title.MinX());
  TitleLabel->SetFrame(title);
  for (View* v : {static_cast<View*>(LabelImageView.get()), static_cast<View*>(TitleLabel.get()),
                  static_cast<View*>(SelectedLabel.get())}) {
    CentreVertically(*this, v);
  }
}

void RegisterAlarmCellNibs() {
  // call_once registers both recipes only on the first call, even when calls come from several
  // threads at once.
  static std::once_flag once;
  std::call_once(once, [] {
    Nib::Register(QVTSwitchSetUpCell::kNibName, SwitchRecipe);
    Nib::Register(QVTLabelSetUpCell::kNibName, LabelRecipe);
  });
}

}  // namespace qvt
