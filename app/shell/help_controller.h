// The help page: the app's HTML manual from the bundle, in the user's
// language (simplified Chinese, traditional Chinese, else English).
#pragma once

#include <memory>
#include <string>

#include "app/shell/preferred_language.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/core/bundle.h"
#include "platform/ui/label.h"
#include "platform/ui/web_view.h"

namespace qvt {

class QVTHelpController : public QVTViewController {
 public:
  // The bundle resource (type "html") of each language's manual.
  static constexpr const char* kChineseHelp = "OrvixChineseHelp//ChineseHelp";
  static constexpr const char* kTraChineseHelp = "OrvixTraChineseHelp//TraChineseHelp";
  static constexpr const char* kEnglishHelp = "OrvixEnglishHelp//EnglishHelp";
  // The page the second builder loads.
  static constexpr const char* kOndravaHelp = "EnglishHelp//EnglishHelp";

  static const char* HelpResourceFor(LanguageFamily family);

  // The pages come from `bundle`.
  explicit QVTHelpController(const Bundle& bundle);

  ui::WebView* helpWeb() const { return helpWeb_.get(); }
  ui::Label* lbTitle() const { return lbTitle_.get(); }
  // Kept for the screens that would set it; nothing reads it.
  int Index = 0;

  // A second page builder that nothing calls: the plain English page in a
  // new web view of the same frame, not scaled to fit (it stays empty when
  // the bundle holds no such page).
  std::shared_ptr<ui::WebView> CreateOndravaWeb();

 protected:
  void ViewDidLoad() override;

 private:
  void CreateHelpUI();
  void LoadWebView();
  ui::Rect PageFrame();

  const Bundle& bundle_;
  std::shared_ptr<ui::WebView> helpWeb_;
  std::shared_ptr<ui::Label> lbTitle_;
};

}  // namespace qvt
