/*
 * Builds a tab item from three subviews added in order. The selected picture is added last, so it
 * lies over the plain one. SetSelectedLook shows one of the two pictures and hides the other. A
 * tap anywhere on the item reaches didItemView, which hands tag() to a weakly held delegate, so
 * the item's creator sets the tag to its tab index.
 */
#include "app/shell/qvt_item_view.h"

#include "app/shell/theme.h"
#include "platform/ui/gestures.h"

namespace qvt {

using namespace qvt::ui;

QVTItemView::QVTItemView(Rect frame) : View(frame) {
  initSubviews();
  addGesture();
}

void QVTItemView::initSubviews() {
  const Rect b = bounds();
  // The picture is centred at 40% of the height: a 60×50 item puts it at (30, 20). Both pictures
  // share that 37×30 box.
  const Point picture_center{b.width() * 0.5, b.height() * 0.4};
  const auto picture = [&] {
    auto v = std::make_shared<ImageView>();
    v->SetBounds({0, 0, 37, 30});
    v->SetCenter(picture_center);
    v->SetContentMode(ContentMode::kScaleAspectFit);
    v->SetUserInteractionEnabled(true);
    return v;
  };
  itemImage_ = picture();
  // The label is full width, 10 points tall, at y 34, below the picture.
  itemLabel_ = std::make_shared<Label>(Rect(0, 34, b.width(), 10));
  itemLabel_->SetBackgroundColor(Color::Clear());
  itemLabel_->SetTextColor(Color::White());
  itemLabel_->SetFont(Font::BoldSystem(kTinyFontSize));
  itemLabel_->SetTextAlignment(TextAlignment::kCenter);
  itemSelectedImage_ = picture();
  AddSubview(itemImage_);
  AddSubview(itemLabel_);
  AddSubview(itemSelectedImage_);
}

void QVTItemView::addGesture() {
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(this, [this](GestureRecognizer&) { didItemView(); });
  AddGestureRecognizer(tap);
}

void QVTItemView::didItemView() {
  // The delegate is held weakly, so once it is gone a tap does nothing.
  if (QVTItemViewDelegate* d = delegate_.get()) d->PassSelectedIndex(tag());
}

void QVTItemView::SetSelectedLook(bool selected) {
  // Until the first call, neither picture is hidden, and the selected one shows on top.
  itemSelectedImage_->SetHidden(!selected);
  itemImage_->SetHidden(selected);
  itemLabel_->SetTextColor(selected ? Color::Green() : Color::White());
}

}  // namespace qvt
