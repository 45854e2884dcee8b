// The first-run guide: four full-screen pictures, chosen by the user's
// language, that the user swipes through. A blank page after the last one
// ends the guide: the guide fades out while it is dragged in, and once the
// scrolling rests on it the guide hands over to the app's navigation (or,
// when it was pushed, pops itself). Dots show the page; a dot moves to its
// picture but cannot end the guide.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_delegate_protocols.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace qvt {

class QVTGuideView;

class GuideHideDelegate {
 public:
  virtual ~GuideHideDelegate() = default;
  virtual void GuideFinished(QVTGuideView& /*guide*/) {}
};

// The paging view: the pages side by side, one blank page after them, and
// the dots.
class QVTGuideView : public ui::View, public ui::ScrollViewDelegate {
 public:
  explicit QVTGuideView(ui::Rect frame);
  QVTGuideView(ui::Rect frame, std::vector<std::shared_ptr<ui::View>> pages);

  const std::shared_ptr<ui::ScrollView>& qvtScrollView() const { return qvtScrollView_; }
  const std::shared_ptr<ui::PageControl>& qvtPageControl() const { return qvtPageControl_; }
  int32_t PageCount() const { return PageCount_; }
  void setDelegate(GuideHideDelegate* delegate) { delegate_ = delegate; }

  // The dots' action: the scroll position moves to the current dot's page
  // over 0.3 s.
  void onDotsClick();

  void DidScroll(ui::ScrollView& scroll_view) override;
  void DidEndDecelerating(ui::ScrollView& scroll_view) override;

 private:
  // The whole part of offset / page width.
  int PageAt(double offset) const;

  std::shared_ptr<ui::ScrollView> qvtScrollView_;
  std::shared_ptr<ui::PageControl> qvtPageControl_;
  int32_t PageCount_ = 0;
  ui::WeakRef<GuideHideDelegate> delegate_;
};

class QVTGuideViewController : public ui::ViewController, public GuideHideDelegate {
 public:
  static constexpr const char* kFirst = "YES";

  // The four pictures for a language family, in order.
  static std::array<std::string, 4> GuideImageNames();
  static std::array<std::string, 4> EnglishGuideImageNames();

  // "YES" when the guide is the window's root at start-up; anything else:
  // it was pushed on a navigation controller.
  const std::string& isFirst() const { return isFirst_; }
  void setIsFirst(std::string value) { isFirst_ = std::move(value); }
  void setDelegate(GuideViewDelegate* delegate) { delegate_ = delegate; }

  // The guide view on show, or null once it ended.
  QVTGuideView* guideView() const { return guide_.get(); }

  void NewVersionGuideView();
  // The same with the English pictures whatever the language.
  void CreateCustomizeGuideView();

  void GuideFinished(QVTGuideView& guide) override;

  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override { return ui::Orientation::kPortrait; }

 protected:
  void ViewDidLoad() override;

 private:
  void Build(const std::array<std::string, 4>& names);

  std::string isFirst_;
  ui::WeakRef<GuideViewDelegate> delegate_;
  std::shared_ptr<QVTGuideView> guide_;
};

}  // namespace qvt
