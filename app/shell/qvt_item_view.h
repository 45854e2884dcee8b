// One item of the app's own tab bar: a picture, its selected picture and a
// title under them. A tap hands the item's tag (its tab index) to the
// delegate.
#pragma once

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace qvt {

class QVTItemViewDelegate {
 public:
  virtual ~QVTItemViewDelegate() = default;
  virtual void PassSelectedIndex(int index) = 0;
};

class QVTItemView : public ui::View {
 public:
  explicit QVTItemView(ui::Rect frame);

  const std::shared_ptr<ui::ImageView>& itemImage() const { return itemImage_; }
  const std::shared_ptr<ui::Label>& itemLabel() const { return itemLabel_; }
  const std::shared_ptr<ui::ImageView>& itemSelectedImage() const { return itemSelectedImage_; }
  QVTItemViewDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(QVTItemViewDelegate* delegate) { delegate_ = delegate; }

  // Shows the selected picture and a green title, or the plain picture and
  // a white title.
  void SetSelectedLook(bool selected);

  // The tap's action.
  void didItemView();

 private:
  void initSubviews();
  void addGesture();

  std::shared_ptr<ui::ImageView> itemImage_;
  std::shared_ptr<ui::Label> itemLabel_;
  std::shared_ptr<ui::ImageView> itemSelectedImage_;
  ui::WeakRef<QVTItemViewDelegate> delegate_;
};

}  // namespace qvt
