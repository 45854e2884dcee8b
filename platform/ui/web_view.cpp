#include "platform/ui/web_view.h"

#include <algorithm>
#include <cctype>

#include "platform/core/files.h"

namespace qvt::ui {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The text of an HTML page: tags, scripts and styles dropped, the common
// entities decoded, white space collapsed.
std::string PageText(const std::string& html) {
  std::string out;
  const std::string lower = Lower(html);
  size_t i = 0;
  bool space = false;
  auto put = [&](char c) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
      return;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  };
  while (i < html.size()) {
    if (html[i] == '<') {
      for (const char* skip : {"<script", "<style"}) {
        if (lower.compare(i, std::char_traits<char>::length(skip), skip) == 0) {
          const std::string close = std::string("</") + (skip + 1);
          const size_t end = lower.find(close, i);
          i = end == std::string::npos ? html.size() : end;
        }
      }
      const size_t end = html.find('>', i);
      i = end == std::string::npos ? html.size() : end + 1;
      put(' ');
      continue;
    }
    if (html[i] == '&') {
      static const std::pair<const char*, char> entities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
      bool matched = false;
      for (const auto& [name, c] : entities) {
        const size_t n = std::char_traits<char>::length(name);
        if (html.compare(i, n, name) == 0) {
          put(c);
          i += n;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    put(html[i++]);
  }
  return out;
}

std::string PageTitle(const std::string& html) {
  const std::string lower = Lower(html);
  const size_t open = lower.find("<title");
  if (open == std::string::npos) return {};
  const size_t start = lower.find('>', open);
  const size_t end = lower.find("</title", start == std::string::npos ? open : start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return PageText(html.substr(start + 1, end - start - 1));
}

}  // namespace

WebView::WebView(Rect frame) : ScrollView(frame) { SetBackgroundColor(Color::White()); }

void WebView::LoadRequest(const std::string& url) { Start(url, std::nullopt); }

void WebView::LoadHtmlString(std::string html, std::string base_url) { Start(std::move(base_url), std::move(html)); }

void WebView::Reload() {
  if (!url_.empty() || pending_html_) Start(url_, pending_html_);
}

void WebView::StopLoading() {
  ++generation_;
  loading_ = false;
}

void WebView::Start(std::string url, std::optional<std::string> html) {
  auto keep = weak_from_this().lock();
  if (WebViewDelegate* d = delegate_.get(); d && !d->ShouldStartLoad(*this, url)) return;
  url_ = std::move(url);
  pending_html_ = std::move(html);
  requests_.push_back(url_);
  loading_ = true;
  const int generation = ++generation_;
  if (WebViewDelegate* d = delegate_.get()) d->DidStartLoad(*this);
  RunOnMain([this, generation] {
    if (generation != generation_) return;
    loading_ = false;
    if (pending_html_) {
      file_.reset();
      Finish(*pending_html_);
      return;
    }
    std::string path = url_;
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    std::string error;
    if (path.empty() || path[0] != '/') {
      error = "only local files can be shown: " + url_;
    } else if (auto data = ReadTextFile(path)) {
      file_ = std::filesystem::path(path);
      Finish(*data);
      return;
    } else {
      error = "cannot read " + path;
    }
    file_.reset();
    title_.clear();
    text_.clear();
    if (WebViewDelegate* d = delegate_.get()) d->DidFailLoad(*this, error);
  });
}

void WebView::Finish(const std::string& html) {
  title_ = PageTitle(html);
  text_ = PageText(html);
  if (WebViewDelegate* d = delegate_.get()) d->DidFinishLoad(*this);
}

std::string WebView::DisplayText() const {
  if (!title_.empty()) return title_;
  return file_ ? file_->filename().string() : std::string();
}

void WebView::DescribeAttributes(std::vector<std::string>& out) const {
  ScrollView::DescribeAttributes(out);
  if (!url_.empty()) out.push_back("url=" + url_);
  if (loading_) out.push_back("loading");
}

}  // namespace qvt::ui
