/*
 * Shows a button through three internal subviews, a background image view, an image view and a
 * title label, whose content comes from per-state maps. Each setter stores its value under one
 * state and calls Refresh. Refresh also runs on a state change and a move to a window; it looks up
 * the current state's title, colour, image and background and marks the button for layout.
 * LayoutSubviews then sets the background to the bounds and places image and title side by side
 * within the content insets.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

namespace qvt::ui {

// The parts are added back to front: background first, so the image and title draw over it.
Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type) {
  background_view_ = std::make_shared<ImageView>();
  image_view_ = std::make_shared<ImageView>();
  title_label_ = std::make_shared<Label>();
  title_label_->SetFont(Font::System(15));
  title_label_->SetTextAlignment(TextAlignment::kCenter);
  for (View* part : {static_cast<View*>(background_view_.get()), static_cast<View*>(image_view_.get()),
                     static_cast<View*>(title_label_.get())}) {
    part->SetInternal(true);
  }
  AddSubview(background_view_);
  AddSubview(image_view_);
  AddSubview(title_label_);
  // Only the button types other than custom and system get a 22 x 22 frame when made with an empty
  // one; the given origin is kept.
  if (type != ButtonType::kCustom && frame.IsEmpty() && type != ButtonType::kSystem) {
    SetFrame({frame.origin, {22, 22}});
  }
  // Runs once here so the parts show the normal state's values before any setter is called.
  Refresh();
}

template <class T>
std::optional<T> Button::Lookup(const std::map<ControlState, T>& values, ControlState state) {
  // An exact state wins. For selected|highlighted with only selected and normal set, the selected
  // value is used; highlighted alone with only normal set falls to normal; an empty map gives
  // nullopt.
  if (auto it = values.find(state); it != values.end()) return it->second;
  const ControlState both = ControlStates::kSelected | ControlStates::kHighlighted;
  if ((state & both) == both) {
    if (auto it = values.find(ControlStates::kSelected); it != values.end()) return it->second;
  }
  if (auto it = values.find(ControlStates::kNormal); it != values.end()) return it->second;
  return std::nullopt;
}

void Button::SetTitle(std::string title, ControlState state) {
  titles_[state] = std::move(title);
  Refresh();
}

void Button::SetTitleColor(const Color& color, ControlState state) {
  title_colors_[state] = color;
  Refresh();
}

void Button::SetImage(Image image, ControlState state) {
  images_[state] = std::move(image);
  Refresh();
}

void Button::SetBackgroundImage(Image image, ControlState state) {
  backgrounds_[state] = std::move(image);
  Refresh();
}

std::string Button::TitleForState(ControlState state) const { return Lookup(titles_, state).value_or(""); }

Color Button::TitleColorForState(ControlState state) const {
  if (auto c = Lookup(title_colors_, state)) return *c;
  // With no colour found by Lookup, a custom button's title is white. Other types derive it from
  // the tint, and disabled is tested before highlighted, so disabled|highlighted gives the
  // translucent gray.
  if (type_ == ButtonType::kCustom) return Color::White();
  Color tint = tint_color();
  if (state & ControlStates::kDisabled) return Color::Gray().WithAlpha(0.6);
  if (state & ControlStates::kHighlighted) return tint.WithAlpha(0.2);
  return tint;
}

Image Button::ImageForState(ControlState state) const { return Lookup(images_, state).value_or(Image()); }

Image Button::BackgroundImageForState(ControlState state) const {
  return Lookup(backgrounds_, state).value_or(Image());
}

void Button::StateDidChange() { Refresh(); }

void Button::DidMoveToWindow() {
  Control::DidMoveToWindow();
  Refresh();
}

void Button::Refresh() {
  const ControlState s = state();
  title_label_->SetText(TitleForState(s));
  title_label_->SetTextColor(TitleColorForState(s));
  image_view_->SetImage(ImageForState(s));
  background_view_->SetImage(BackgroundImageForState(s));
  SetNeedsLayout();
}

// The offered size is ignored. With neither image nor title to measure, the background image's
// size is used, else a fixed size by type, and the content insets are not added. Otherwise the sum
// is rounded up, e.g. 40.3 wide becomes 41.
Size Button::SizeThatFits(Size /*size*/) const {
  const Image image = current_image();
  const Size title = title_label_->SizeThatFits({0, 0});
  const Size picture = image ? image.size() : Size{};
  double w = picture.width + title.width;
  double h = std::max(picture.height, title.height);
  if (w == 0 && h == 0) {
    const Image bg = current_background_image();
    if (bg) return bg.size();
    return type_ == ButtonType::kCustom || type_ == ButtonType::kSystem ? Size{30, 34} : Size{22, 22};
  }
  w += content_insets_.left + content_insets_.right;
  h += content_insets_.top + content_insets_.bottom;
  return {std::ceil(w), std::ceil(h)};
}

void Button::LayoutSubviews() {
  const Rect b = bounds();
  background_view_->SetFrame(b);
  const Rect content = b.Inset(content_insets_);
  const Image image = current_image();
  const Size picture = image ? image.size() : Size{};
  // The width left for the title beside the image, never negative.
  const double room = std::max(0.0, content.width() - picture.width);
  // A title of several lines wraps within the room beside the image.
  Size title = title_label_->SizeThatFits({title_label_->number_of_lines() == 1 ? 0 : room, 0});
  if (title_label_->number_of_lines() != 1) {
    // As wide as its widest word, so a title that shrinks to fit keeps it
    // whole rather than the broken line measured at full size.
    title.width = std::max(title.width, WidestWordWidth(title_label_->text(), title_label_->font()));
    title.height = std::min(title.height, content.height());
  }
  // Content 100 wide with a 30-wide image leaves room 70; a 90-wide title is cut to 70, total 100,
  // so a centred layout starts at content.MinX().
  title.width = std::min(title.width, room);
  const double total = picture.width + title.width;
  double x = content.MinX() + (content.width() - total) / 2;
  if (h_align_ == HorizontalAlignment::kLeft) x = content.MinX();
  if (h_align_ == HorizontalAlignment::kRight) x = content.MaxX() - total;
  // Fill ignores the measured title width and stretches it over all the room.
  if (h_align_ == HorizontalAlignment::kFill) {
    title.width = std::max(0.0, content.width() - picture.width);
    x = content.MinX();
  }
  // Both are centred on the content's vertical middle; each part's own insets are applied after
  // placement, so they move or shrink one frame without shifting the other.
  const Rect image_frame(x, content.MidY() - picture.height / 2, picture.width, picture.height);
  const Rect title_frame(x + picture.width, content.MidY() - title.height / 2, title.width, title.height);
  image_view_->SetFrame(image_frame.Inset(image_insets_));
  title_label_->SetFrame(title_frame.Inset(title_insets_));
}

void Button::DescribeAttributes(std::vector<std::string>& out) const {
  Control::DescribeAttributes(out);
  // Font and colour are listed only when the current title is non-empty; an image is listed when
  // it is valid or has a name.
  if (!current_title().empty()) {
    out.push_back("font=" + title_label_->font().Describe());
    out.push_back("color=" + current_title_color().Hex());
  }
  const Image image = current_image();
  if (image || !image.name().empty()) out.push_back("image=" + image.Describe());
  const Image bg = current_background_image();
  if (bg || !bg.name().empty()) out.push_back("background=" + bg.Describe());
}

}  // namespace qvt::ui
