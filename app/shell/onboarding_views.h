// The onboarding views the add form and the WVR's channel screen share: the
// field row with its help button, the hint overlay the help button shows,
// and the shake screen.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/object.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace qvt {

// A field row: icon, title, the text field and its help button.
class QVTInputDeviceInfoCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTInputDeviceInfoCell";
  using ui::TableViewCell::TableViewCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> DeviceImage;
  std::shared_ptr<ui::Label> DeviceLabel;
  std::shared_ptr<ui::TextField> DeviceTextField;
  std::shared_ptr<ui::Button> AccessoryBtn;
};

// Registers the field row's nib recipe (once).
void RegisterInputDeviceInfoCellNib();

class QVTNotesViewDelegate {
 public:
  virtual ~QVTNotesViewDelegate() = default;
  virtual void CloseNotesView() {}
};

// The hint over the whole screen: a dimmed backdrop and, in the middle, a
// card with a title, a text and a drawing of the device's label; a tap
// anywhere closes it.
class QVTNotesView : public ui::View {
 public:
  static constexpr int kContainerTag = 100;
  // Drawn on the label: three capital letters and twelve digits.
  static constexpr const char* kSampleDeviceID = "QVT000123456789";

  using ui::View::View;

  QVTNotesViewDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(QVTNotesViewDelegate* d) { delegate_ = d; }

  // Builds the contents: `title` and `content` are shown as given.
  void NotesWith(const std::string& title, const std::string& content);
  void TapGesture();

 private:
  ui::WeakRef<QVTNotesViewDelegate> delegate_;
};

// The shake screen: a shake of the phone vibrates and asks the delegate to
// search. Its view may be shown inside another screen's; it then takes the
// motion once made first responder.
class QVTYaoYiYaoDelegate {
 public:
  virtual ~QVTYaoYiYaoDelegate() = default;
  virtual void SearchDevice() {}
};

class QVTYaoYiYaoController : public ui::ViewController {
 public:
  static constexpr double kViewHeight = 420;

  // As wide as `screen`.
  explicit QVTYaoYiYaoController(const ui::Screen& screen) : screen_(screen) {}

  QVTYaoYiYaoDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(QVTYaoYiYaoDelegate* d) { delegate_ = d; }
  ui::ImageView* QVTShakeImage() const { return shake_image_.get(); }
  ui::Label* QVTShakeLabel() const { return shake_label_.get(); }

  bool CanBecomeFirstResponder() const override { return true; }
  void MotionBegan(ui::MotionType motion) override;
  void MotionEnded(ui::MotionType motion) override;
  void MotionCancelled(ui::MotionType motion) override;

 protected:
  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;

 private:
  const ui::Screen& screen_;
  ui::WeakRef<QVTYaoYiYaoDelegate> delegate_;
  std::shared_ptr<ui::ImageView> shake_image_;
  std::shared_ptr<ui::Label> shake_label_;
};

}  // namespace qvt
