// A web view that shows local pages: it records what it was asked to load
// (a file path or file URL, or an HTML text), reads the page's title and
// text, and reports the load to its delegate at the main loop's next pass.
// Nothing here reaches the network: other URLs fail to load.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"

namespace qvt::ui {

class WebView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool ShouldStartLoad(WebView& /*view*/, const std::string& /*url*/) { return true; }
  virtual void DidStartLoad(WebView& /*view*/) {}
  virtual void DidFinishLoad(WebView& /*view*/) {}
  virtual void DidFailLoad(WebView& /*view*/, const std::string& /*error*/) {}
};

class WebView : public ScrollView {
 public:
  explicit WebView(Rect frame = {});

  // "file:///path/page.html" or an absolute path.
  void LoadRequest(const std::string& url);
  void LoadHtmlString(std::string html, std::string base_url = {});
  void Reload();
  void StopLoading();

  void SetDelegate(WebViewDelegate* d) { delegate_ = d; }
  bool scales_pages_to_fit() const { return scales_to_fit_; }
  void SetScalesPagesToFit(bool on) { scales_to_fit_ = on; }

  bool loading() const { return loading_; }
  // The last URL asked for, and every one in order.
  const std::string& requested_url() const { return url_; }
  const std::vector<std::string>& requests() const { return requests_; }
  // The file on show, once loaded.
  const std::optional<std::filesystem::path>& loaded_file() const { return file_; }
  const std::string& page_title() const { return title_; }
  // The page's text without markup, white space collapsed.
  const std::string& page_text() const { return text_; }

  // The page's title, else the file's name.
  std::string DisplayText() const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  void Start(std::string url, std::optional<std::string> html);
  void Finish(const std::string& html);

  WeakRef<WebViewDelegate> delegate_;
  bool scales_to_fit_ = false;
  bool loading_ = false;
  std::string url_;
  std::optional<std::string> pending_html_;
  std::vector<std::string> requests_;
  std::optional<std::filesystem::path> file_;
  std::string title_;
  std::string text_;
  int generation_ = 0;  // a newer load drops an older one's report
};

}  // namespace qvt::ui
