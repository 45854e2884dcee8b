/*
 * The controller builds one image view per picture name and hands them to a new QVTGuideView. That
 * view lays them out in a paging scroll view followed by a blank page, and adds the dots. Scroll
 * callbacks drive the fade and the dots. When scrolling settles on the blank page, the view calls
 * GuideFinished on the controller, which removes it and then either tells its own delegate to
 * change the main view or pops itself.
 */
#include "app/shell/guide_view_controller.h"

#include "app/shell/preferred_language.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

// ---------------------------------------------------------------- the paging view

QVTGuideView::QVTGuideView(Rect frame) : View(frame) {}

QVTGuideView::QVTGuideView(Rect frame, std::vector<std::shared_ptr<View>> pages) : View(frame) {
  const double width = bounds().width();
  const double height = bounds().height();
  // This view is the scroll view's delegate, so it receives DidScroll and DidEndDecelerating.
  qvtScrollView_ = std::make_shared<ScrollView>(bounds());
  qvtScrollView_->SetAlwaysBounceHorizontal(true);
  qvtScrollView_->SetAlwaysBounceVertical(false);
  qvtScrollView_->SetShowsHorizontalScrollIndicator(false);
  qvtScrollView_->SetPagingEnabled(true);
  qvtScrollView_->SetDelegate(this);
  AddSubview(qvtScrollView_);
  for (size_t i = 0; i < pages.size(); ++i) {
    // Page i sits at x = i * width, so with a width of 320, page 2 starts at 640.
    pages[i]->SetFrame({static_cast<double>(i) * width, 0, width, height});
    qvtScrollView_->AddSubview(pages[i]);
  }
  // The blank page the user swipes onto to leave.
  auto blank = std::make_shared<ImageView>(Rect(static_cast<double>(pages.size()) * width, 0, width, height));
  blank->SetBackgroundColor(Color::Clear());
  qvtScrollView_->AddSubview(blank);
  // A content height of 0 keeps vertical scrolling off. The width includes the blank page.
  qvtScrollView_->SetContentSize({static_cast<double>(pages.size() + 1) * width, 0});
  PageCount_ = static_cast<int32_t>(pages.size());

  qvtPageControl_ = std::make_shared<PageControl>();
  qvtPageControl_->SetBounds({0, 0, 200, 50});
  qvtPageControl_->SetCenter({width / 2, height - 20});
  // The dots count only the pictures, not the blank page.
  qvtPageControl_->SetNumberOfPages(PageCount_);
  qvtPageControl_->SetCurrentPage(0);
  qvtPageControl_->AddTarget(this, ControlEvent::kValueChanged, [this] { onDotsClick(); });
  AddSubview(qvtPageControl_);
}

int QVTGuideView::PageAt(double offset) const {
  const double width = bounds().width();
  // Any offset between -width and width gives 0, for example -10.
  return width > 0 ? static_cast<int>(offset / width) : 0;  // truncates toward zero
}

void QVTGuideView::onDotsClick() {
  const double width = bounds().width();
  qvtScrollView_->SetContentOffset({qvtPageControl_->current_page() * width, 0}, true);
}

void QVTGuideView::DidScroll(ScrollView& scroll_view) {
  const double offset = scroll_view.content_offset().x;
  const int page = PageAt(offset);
  if (page == 0 && offset < 0) {
    // Nothing to the left of the first picture.
    scroll_view.SetContentOffset({0, scroll_view.content_offset().y});
    return;
  }
  if (page == PageCount_ - 1) {
    const double width = bounds().width();
    // Alpha falls as the blank page comes in. With 4 pages 320 wide, an offset of 960 gives 1,
    // 1120 gives 0.5 and 1280 gives 0.
    SetAlpha((PageCount_ * width - offset) / width);
  } else {
    SetAlpha(1);
  }
}

void QVTGuideView::DidEndDecelerating(ScrollView& scroll_view) {
  const int page = PageAt(scroll_view.content_offset().x);
  qvtPageControl_->SetCurrentPage(page);
  // The blank page's index equals PageCount_, and it is checked only once the deceleration ends.
  if (page == PageCount_) {
    if (GuideHideDelegate* d = delegate_.get()) d->GuideFinished(*this);
  }
}

// ---------------------------------------------------------------- the screen

std::array<std::string, 4> QVTGuideViewController::GuideImageNames() {
  switch (PreferredLanguageFamily()) {
    case LanguageFamily::kSimplifiedChinese:
      return {"new_function_ explain1", "new_function_ explain2", "new_function_ explain3",
              "new_function_ explain4"};
    case LanguageFamily::kTraditionalChinese:
      return {"繁体引导页1", "繁体引导页2", "繁体引导页3", "繁体引导页4"};
    case LanguageFamily::kEnglish:
      break;
  }
  // English, and any family the switch does not return for, uses the English pictures.
  return EnglishGuideImageNames();
}

std::array<std::string, 4> QVTGuideViewController::EnglishGuideImageNames() {
  return {"640x960eng1", "640x960eng2", "640x960eng3", "640x960eng4"};
}

void QVTGuideViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  Application::Shared().SetStatusBarHidden(true, false);
  view()->SetBackgroundColor(Color::Black());
  NewVersionGuideView();
}

void QVTGuideViewController::NewVersionGuideView() { Build(GuideImageNames()); }

void QVTGuideViewController::CreateCustomizeGuideView() { Build(EnglishGuideImageNames()); }

void QVTGuideViewController::Build(const std::array<std::string, 4>& names) {
  const Rect b = view()->bounds();
  std::vector<std::shared_ptr<View>> pages;
  for (const std::string& name : names) {
    auto page = std::make_shared<ImageView>(b);
    page->SetContentMode(ContentMode::kScaleAspectFit);
    page->SetImageNamed(name);
    pages.push_back(std::move(page));
  }
  // Rebuilding replaces any guide view already shown.
  if (guide_) guide_->RemoveFromSuperview();
  guide_ = std::make_shared<QVTGuideView>(b, std::move(pages));
  guide_->setDelegate(this);
  view()->AddSubview(guide_);
}

void QVTGuideViewController::GuideFinished(QVTGuideView& guide) {
  Application::Shared().SetStatusBarHidden(false, false);
  // The guide view may be what is calling: it goes at the loop's next pass.
  std::shared_ptr<View> gone = guide.shared_from_this();
  guide.RemoveFromSuperview();
  if (guide_.get() == &guide) guide_.reset();
  ReleaseLater(std::move(gone));
  // isFirst_ is compared as text against "YES".
  if (isFirst_ == kFirst) {
    if (GuideViewDelegate* d = delegate_.get()) d->ChangeMainView();
  } else if (NavigationController* nav = navigation_controller()) {
    nav->PopViewController(false);
  }
}

}  // namespace qvt
