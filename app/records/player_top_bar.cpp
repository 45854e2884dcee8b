/*
 * Builds a player's top bar from a background image that takes touches. It holds a back arrow and
 * a localized "loc_Back" title, and both call the same `back` callback on `target` when touched up
 * inside. The bar is returned without a parent, so the caller adds it to a view.
 */
#include "app/records/player_top_bar.h"

#include <string>

#include "app/shell/theme.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

std::shared_ptr<ImageView> MakePlayerTopBar(double width, double height, Trackable* target,
                                            const std::function<void()>& back) {
  auto bar = std::make_shared<ImageView>(Rect(0, 0, width, height));
  bar->SetImageNamed("full_scree_bg_top");
  bar->SetUserInteractionEnabled(true);
  bar->SetOutletName("TopView");
  // The arrow starts 30 points left of the bar, so part of its 82-point width lies outside the
  // bar's bounds.
  auto arrow = std::make_shared<Button>(Rect(-30, 0, 82, height));
  arrow->SetImage(ui::Image::Named("add_top_left_esc_over"));
  arrow->SetImage(ui::Image::Named("add_top_left_esc"), ControlStates::kHighlighted);
  arrow->AddTarget(target, ControlEvent::kTouchUpInside, back);
  bar->AddSubview(arrow);
  const std::string text = Localized("loc_Back");
  // The title button is as wide as its text measured in the same bold font, plus 10 points.
  auto title = std::make_shared<Button>(Rect(30, 0, MeasureText(text, Font::BoldSystem(kCalloutFontSize)).width + 10, height));
  title->SetTitle(text);
  title->title_label().SetFont(Font::BoldSystem(kCalloutFontSize));
  title->SetTitleColor(Color::White());
  title->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  title->SetOutletName("BackButton");
  title->AddTarget(target, ControlEvent::kTouchUpInside, back);
  bar->AddSubview(title);
  return bar;
}

}  // namespace qvt
