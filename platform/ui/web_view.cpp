#include "platform/ui/web_view.h"

#include <algorithm>
#include <cctype>

#include "platform/core/files.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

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

constexpr double kPageMargin = 12;
const Color kPageInk = Color::RGB(34, 34, 34);

Font BlockFont(const WebPageBlock& block) {
  if (block.heading == 1) return Font::BoldSystem(22);
  if (block.heading > 1) return Font::BoldSystem(17);
  return Font::System(14);
}

std::string BlockText(const WebPageBlock& block) { return block.item ? "\u2022 " + block.text : block.text; }

}  // namespace

std::vector<WebPageBlock> WebPageBlocks(const std::string& html) {
  const std::string lower = Lower(html);
  // The body only (the head's title and styles are not drawn).
  size_t i = 0;
  if (const size_t body = lower.find("<body"); body != std::string::npos) {
    i = body;
  } else if (const size_t head = lower.find("</head"); head != std::string::npos) {
    i = head;
  }
  std::vector<WebPageBlock> blocks;
  WebPageBlock block;
  std::string raw;
  auto flush = [&] {
    block.text = PageText(raw);
    if (!block.text.empty()) blocks.push_back(block);
    block = {};
    raw.clear();
  };
  while (i < html.size()) {
    if (html[i] != '<') {
      raw += html[i++];
      continue;
    }
    const size_t end = html.find('>', i);
    if (end == std::string::npos) break;
    size_t n = i + 1;
    const bool closing = n < end && html[n] == '/';
    if (closing) ++n;
    size_t name_end = n;
    while (name_end < end && std::isalnum(static_cast<unsigned char>(lower[name_end]))) ++name_end;
    const std::string name = lower.substr(n, name_end - n);
    if (!closing && (name == "script" || name == "style")) {
      const size_t close = lower.find("</" + name, end);
      i = close == std::string::npos ? html.size() : close;
      continue;
    }
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      flush();
      if (!closing) block.heading = name[1] - '0';
    } else if (name == "p" || name == "div" || name == "li" || name == "br" || name == "ul" || name == "ol" ||
               name == "tr" || name == "body" || name == "html" || name == "table") {
      flush();
      if (!closing && name == "li") block.item = true;
    } else {
      raw.append(html, i, end - i + 1);
    }
    i = end + 1;
  }
  flush();
  return blocks;
}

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
  blocks_ = WebPageBlocks(html);
  SetNeedsLayout();
  if (WebViewDelegate* d = delegate_.get()) d->DidFinishLoad(*this);
}

std::string WebView::DisplayText() const {
  if (!title_.empty()) return title_;
  return file_ ? file_->filename().string() : std::string();
}

double WebView::BlocksHeight(double width) const {
  double y = kPageMargin;
  for (const WebPageBlock& block : blocks_) {
    const Font font = BlockFont(block);
    y += LayoutText(BlockText(block), font, width).size.height + font.size * 0.6;
  }
  return y + kPageMargin;
}

void WebView::LayoutSubviews() {
  ScrollView::LayoutSubviews();
  const double width = bounds().width();
  if (blocks_.empty() || width <= 2 * kPageMargin) return;
  SetContentSize({width, BlocksHeight(width - 2 * kPageMargin)});
}

void WebView::Draw(Canvas& c) {
  const double width = bounds().width() - 2 * kPageMargin;
  if (width <= 0) return;
  double y = kPageMargin;
  for (const WebPageBlock& block : blocks_) {
    const Font font = BlockFont(block);
    const TextLayout layout = LayoutText(BlockText(block), font, width);
    for (const std::string& line : layout.lines) {
      c.DrawTextLine(line, font, kPageInk, {kPageMargin, y, width, font.LineHeight()}, TextAlignment::kLeft);
      y += font.LineHeight();
    }
    y += font.size * 0.6;
  }
}

void WebView::DescribeAttributes(std::vector<std::string>& out) const {
  ScrollView::DescribeAttributes(out);
  if (!url_.empty()) out.push_back("url=" + url_);
  if (loading_) out.push_back("loading");
}

}  // namespace qvt::ui
