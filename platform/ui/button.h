// A push button: title, title colour, image and background image per
// control state, over a title label and an image view of its own.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace qvt::ui {

enum class ButtonType { kCustom, kSystem, kDetailDisclosure, kInfoLight, kInfoDark, kContactAdd };
enum class HorizontalAlignment { kCenter, kLeft, kRight, kFill };

class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::kCustom, Rect frame = {});
  explicit Button(Rect frame) : Button(ButtonType::kCustom, frame) {}

  ButtonType button_type() const { return type_; }

  // A value set for a state is used in it; a state without one falls back
  // (selected and highlighted to selected, then any state to normal).
  void SetTitle(std::string title, ControlState state = ControlStates::kNormal);
  void SetTitleColor(const Color& color, ControlState state = ControlStates::kNormal);
  void SetImage(Image image, ControlState state = ControlStates::kNormal);
  void SetBackgroundImage(Image image, ControlState state = ControlStates::kNormal);
  std::string TitleForState(ControlState state) const;
  Color TitleColorForState(ControlState state) const;
  Image ImageForState(ControlState state) const;
  Image BackgroundImageForState(ControlState state) const;

  std::string current_title() const { return TitleForState(state()); }
  Color current_title_color() const { return TitleColorForState(state()); }
  Image current_image() const { return ImageForState(state()); }
  Image current_background_image() const { return BackgroundImageForState(state()); }

  // The parts, for fonts and alignment (their text and images follow the
  // state; set those through the button).
  Label& title_label() { return *title_label_; }
  const Label& title_label() const { return *title_label_; }
  ImageView& image_view() { return *image_view_; }

  const EdgeInsets& content_edge_insets() const { return content_insets_; }
  void SetContentEdgeInsets(const EdgeInsets& in) { content_insets_ = in; SetNeedsLayout(); }
  const EdgeInsets& title_edge_insets() const { return title_insets_; }
  void SetTitleEdgeInsets(const EdgeInsets& in) { title_insets_ = in; SetNeedsLayout(); }
  const EdgeInsets& image_edge_insets() const { return image_insets_; }
  void SetImageEdgeInsets(const EdgeInsets& in) { image_insets_ = in; SetNeedsLayout(); }
  HorizontalAlignment content_horizontal_alignment() const { return h_align_; }
  void SetContentHorizontalAlignment(HorizontalAlignment a) { h_align_ = a; SetNeedsLayout(); }

  // Image and title side by side plus the content insets.
  Size SizeThatFits(Size size) const override;
  void LayoutSubviews() override;
  std::string DisplayText() const override { return current_title(); }
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  void StateDidChange() override;
  // The title's colour follows the tint, which a system button takes from
  // the views it is put in.
  void DidMoveToWindow() override;

 private:
  template <class T>
  static std::optional<T> Lookup(const std::map<ControlState, T>& values, ControlState state);
  void Refresh();

  ButtonType type_;
  std::map<ControlState, std::string> titles_;
  std::map<ControlState, Color> title_colors_;
  std::map<ControlState, Image> images_;
  std::map<ControlState, Image> backgrounds_;
  std::shared_ptr<ImageView> background_view_;
  std::shared_ptr<ImageView> image_view_;
  std::shared_ptr<Label> title_label_;
  EdgeInsets content_insets_;
  EdgeInsets title_insets_;
  EdgeInsets image_insets_;
  HorizontalAlignment h_align_ = HorizontalAlignment::kCenter;
};

}  // namespace qvt::ui
