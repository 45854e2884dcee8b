// A web view that shows local pages: it records what it was asked to load
// (a file path or file URL, or an HTML text), reads the page's title and
// text, and reports the load to its delegate at the main loop's next pass.
// Nothing here reaches the network: other URLs fail to load. It draws the
// page's text as plain blocks (headings, paragraphs, list items), enough to
// read a simple page such as a manual; no styles, pictures or links.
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

// A block of a page as drawn: a heading (level 1 to 6), a list item or a
// paragraph, its text without markup.
struct WebPageBlock {
  int heading = 0;
  bool item = false;
  std::string text;
  friend bool operator==(const WebPageBlock&, const WebPageBlock&) = default;
};
// The blocks of an HTML page's body.
std::vector<WebPageBlock> WebPageBlocks(const std::string& html);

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
  const std::vector<WebPageBlock>& page_blocks() const { return blocks_; }

  // The page's title, else the file's name.
  std::string DisplayText() const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;
  void Draw(Canvas& canvas) override;
  void LayoutSubviews() override;

 private:
  // The content's height at `width`.
  double BlocksHeight(double width) const;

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
  std::vector<WebPageBlock> blocks_;
  int generation_ = 0;  // a newer load drops an older one's report
};

}  // namespace qvt::ui
