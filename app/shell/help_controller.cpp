/*
 * Shows the help screen: ViewDidLoad builds the navigation bar first, then a web view below it
 * that loads the bundled HTML manual for the preferred language family. PageView is the builder
 * shared by that page and CreateOndravaWeb. Both take their frame from PageFrame, which reads
 * navBar(), so the bar must exist before any page is built.
 */
#include "app/shell/help_controller.h"

#include <cstdio>

#include "platform/core/bundle.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

std::shared_ptr<WebView> PageView(const Bundle& bundle, Rect frame, const char* resource, bool fit) {
  auto web = std::make_shared<WebView>(frame);
  web->SetBackgroundColor(Color::White());
  web->SetScalesPagesToFit(fit);
  // A missing resource is only logged. The white, empty web view is still returned and added, so
  // the screen is built either way.
  if (auto path = bundle.PathForResource(resource, "html")) {
    web->LoadRequest("file://" + path->string());
  } else {
    std::fprintf(stderr, "help: no page %s.html in the bundle\n", resource);
  }
  return web;
}

}  // namespace

const char* QVTHelpController::HelpResourceFor(LanguageFamily family) {
  switch (family) {
    case LanguageFamily::kSimplifiedChinese:
      return kChineseHelp;
    case LanguageFamily::kTraditionalChinese:
      return kTraChineseHelp;
    case LanguageFamily::kEnglish:
      break;
  }
  return kEnglishHelp;
}

QVTHelpController::QVTHelpController(const Bundle& bundle) : bundle_(bundle) { SetTitle(Localized("loc_Help")); }

void QVTHelpController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  view()->SetBackgroundColor(Color::White());
  CreateHelpUI();
  LoadWebView();
}

void QVTHelpController::CreateHelpUI() {
  auto item = ShowBar("loc_Help");
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
}

Rect QVTHelpController::PageFrame() {
  const Rect b = view()->bounds();
  // Example: a bar ending at y 64 on a 480-high view gives a page frame at y 64 with height 416.
  const double top = navBar()->frame().MaxY();
  return {0, top, b.width(), b.height() - top};
}

void QVTHelpController::LoadWebView() {
  helpWeb_ = PageView(bundle_, PageFrame(), HelpResourceFor(PreferredLanguageFamily()), true);
  view()->AddSubview(helpWeb_);
}

std::shared_ptr<WebView> QVTHelpController::CreateOndravaWeb() {
  auto web = PageView(bundle_, PageFrame(), kOndravaHelp, false);
  view()->AddSubview(web);
  return web;
}

}  // namespace qvt
