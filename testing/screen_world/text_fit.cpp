/*
 * Finds text and control layout faults on a window. Collect walks the view tree in paint order and
 * carries each view's clip, whether a scroll view clips it, and its combined alpha.
 * TextFitProblems then checks each visible label for cutting, shrinking and running off the
 * screen, each empty field for a cut placeholder, and each touchable control for running off the
 * screen. Last it checks pairs of label text boxes for overlaps that no later opaque view hides.
 * LookInLanguages repeats a scenario once per language through the language preference, and
 * ShowPushed mounts a screen as a pushed one.
 */
#include "testing/screen_world/text_fit.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/shell/qvt_view_controller.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text.h"
#include "platform/ui/text_field.h"

namespace screen_world {

using qvt::ui::Control;
using qvt::ui::Label;
using qvt::ui::Rect;
using qvt::ui::ScrollView;
using qvt::ui::TextAlignment;
using qvt::ui::View;

namespace {

constexpr double kSlack = 0.5;         // points a box may pass an edge by
constexpr double kOverlapArea = 2.0;   // square points two texts may share
constexpr double kOpaque = 0.9;        // background alpha that hides what is below
// Labels whose own font is already below this are measured against their own size instead; see the
// min in TextFitProblems.
constexpr double kMinimumFontSize = 10;

// A view as it is painted: in paint order, where it lands on the window,
// what clips it there and whether a scroll view does.
struct Painted {
  const View* view;
  Rect frame;           // window coordinates
  Rect clip;            // the part of the window it may draw in
  bool scrolled;        // a scroll view is among the clipping ancestors
  double alpha;         // with its ancestors'
};

// Touching or disjoint rects give an empty Rect: (0,0,10,10) and (10,0,5,5) have x1 = x0 = 10.
// Callers test width and height for > 0.
Rect Intersection(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.MinX(), b.MinX()), y0 = std::max(a.MinY(), b.MinY());
  const double x1 = std::min(a.MaxX(), b.MaxX()), y1 = std::min(a.MaxY(), b.MaxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Slack works both ways: an inner box starting at x = -0.4 still counts as inside an outer box
// starting at 0.
bool Contains(const Rect& outer, const Rect& inner) {
  return inner.MinX() >= outer.MinX() - kSlack && inner.MinY() >= outer.MinY() - kSlack &&
         inner.MaxX() <= outer.MaxX() + kSlack && inner.MaxY() <= outer.MaxY() + kSlack;
}

// A preorder walk gives paint order, since a view draws before its subviews and the subviews draw
// in order. A view and its whole subtree are dropped once the combined alpha is at most 0.05. Only
// views that clip to bounds, and scroll views, narrow the clip, so a child may draw beyond a
// non-clipping parent.
void Collect(const View& v, const Rect& clip, bool scrolled, double alpha, std::vector<Painted>& out) {
  if (v.hidden()) return;
  alpha *= v.alpha();
  if (alpha <= 0.05) return;
  const Rect frame = v.ConvertRectTo(v.bounds(), nullptr);
  out.push_back({&v, frame, clip, scrolled, alpha});
  Rect inner = clip;
  bool inner_scrolled = scrolled;
  const bool scroll = dynamic_cast<const ScrollView*>(&v) != nullptr;
  if (v.clips_to_bounds() || scroll) {
    inner = Intersection(clip, frame);
    inner_scrolled = scrolled || scroll;
  }
  // An empty clip means nothing below can show, so the subtree is skipped; the view itself is
  // already recorded.
  if (inner.width() <= 0 || inner.height() <= 0) return;
  for (const auto& sub : v.subviews()) Collect(*sub, inner, inner_scrolled, alpha, out);
}

// Where the label's text is drawn, in window coordinates.
Rect TextBox(const Label& label) {
  const qvt::ui::TextLayout layout = label.ShownLayout();
  const Rect b = label.bounds();
  // The text is as wide as its layout but no wider than the bounds, placed by alignment and
  // centred vertically. For example, 40 points of centred text in bounds 100 wide starting at 0
  // gives x = 50 - 20 = 30.
  const double w = std::min(layout.size.width, b.width());
  double x = b.MinX();
  if (label.text_alignment() == TextAlignment::kCenter) x = b.MidX() - w / 2;
  if (label.text_alignment() == TextAlignment::kRight) x = b.MaxX() - w;
  const double h = layout.size.height;
  return label.ConvertRectTo(Rect(x, b.MidY() - h / 2, w, h), nullptr);
}

std::string Describe(const char* what, const View& v, const Rect& r) {
  char where[96];
  std::snprintf(where, sizeof(where), " (%.1f,%.1f,%.1f,%.1f)", r.MinX(), r.MinY(), r.width(), r.height());
  std::string text = v.DisplayText();
  if (const auto* label = dynamic_cast<const Label*>(&v)) {
    const qvt::ui::TextLayout shown = label->ShownLayout();
    std::string lines;
    // Shown lines are joined with "|" and appended only when they differ from the full text, so a
    // cut or wrapped label reports both.
    for (size_t i = 0; i < shown.lines.size(); ++i) lines += (i ? "|" : "") + shown.lines[i];
    if (lines != text) text += "\" shown \"" + lines;
  }
  return std::string(what) + ": " + v.TypeName() + " \"" + text + "\"" + where;
}

// A field's placeholder wider than the room the field draws it in (as the
// renderer insets it by its border).
bool PlaceholderCut(const qvt::ui::TextField& field) {
  // A placeholder is only drawn while the field has no text, so only that case is checked.
  if (!field.text().empty() || field.placeholder().empty()) return false;
  double inset = 0;
  switch (field.border_style()) {
    case qvt::ui::TextBorderStyle::kNone: break;
    case qvt::ui::TextBorderStyle::kRoundedRect: inset = 7; break;
    default: inset = 4; break;
  }
  // For example, a rounded field 100 wide leaves 86 points of room; a placeholder 86.6 wide passes
  // the 86.5 limit and counts as cut.
  return qvt::ui::TextWidth(field.placeholder(), field.font()) > field.bounds().width() - 2 * inset + kSlack;
}

bool IsAncestor(const View* ancestor, const View* v) {
  // The walk starts at the superview, so a view is never its own ancestor.
  for (const View* p = v->superview(); p; p = p->superview()) {
    if (p == ancestor) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> TextFitProblems(const View& root) {
  std::vector<Painted> painted;
  // The root's window rect is the first clip, so anything outside the root counts as off the
  // screen.
  const Rect screen = root.ConvertRectTo(root.bounds(), nullptr);
  Collect(root, screen, false, 1.0, painted);

  std::vector<std::string> problems;
  struct Text {
    size_t index;
    Rect box;  // clipped to what shows
  };
  std::vector<Text> texts;
  for (size_t i = 0; i < painted.size(); ++i) {
    const Painted& p = painted[i];
    if (const auto* label = dynamic_cast<const Label*>(p.view); label && !label->text().empty()) {
      const Rect box = TextBox(*label);
      const Rect shown = Intersection(box, p.clip);
      // A text that shows nowhere gets none of the checks and never takes part in an overlap.
      if (shown.width() <= 0 || shown.height() <= 0) continue;  // scrolled away or outside
      if (label->ShownLayout().truncated) problems.push_back(Describe("cut", *label, box));
      const double size = label->EffectiveFontSize();
      // The floor is the smaller of the font's own size and 10. A 17 pt font shrunk to 9.5 is
      // reported, but an 8 pt font drawn at 8 is not; the epsilon keeps rounding error from
      // reporting a size that equals the floor.
      if (size < std::min(label->font().size, kMinimumFontSize) - 1e-9) {
        problems.push_back(Describe(("shrunk to " + qvt::ui::FormatNumber(size) + " pt").c_str(), *label, box));
      }
      // Inside a scroll view, content beyond the clip can be scrolled to, so only unscrolled texts
      // are checked against the clip.
      if (!p.scrolled && !Contains(p.clip, box)) problems.push_back(Describe("off the screen", *label, box));
      // Only the shown part is kept, so a text's clipped-away part never counts as an overlap.
      texts.push_back({i, shown});
      continue;
    }
    if (const auto* field = dynamic_cast<const qvt::ui::TextField*>(p.view); field && PlaceholderCut(*field)) {
      problems.push_back(Describe("cut placeholder", *field, p.frame) + " \"" + field->placeholder() + "\"");
    }
    // A control, a view that takes gestures, or a control's picture that
    // passes the control's edges (it is drawn at its own size).
    const View* owner = p.view->superview();
    // An image view counts as part of its control only when it passes the control's window rect.
    const bool part_of_control = dynamic_cast<const qvt::ui::ImageView*>(p.view) && owner &&
                                 dynamic_cast<const Control*>(owner) &&
                                 !Contains(owner->ConvertRectTo(owner->bounds(), nullptr), p.frame);
    const bool control = dynamic_cast<const Control*>(p.view) != nullptr || part_of_control ||
                         (!p.view->gesture_recognizers().empty() && p.view->user_interaction_enabled());
    const bool takes_touches = p.view->user_interaction_enabled() || part_of_control;
    if (control && takes_touches && !p.scrolled && !Contains(p.clip, p.frame)) {
      const Rect shown = Intersection(p.frame, p.clip);
      // A control wholly outside its clip is not reported; only one that still partly shows is.
      if (shown.width() > 0 && shown.height() > 0) problems.push_back(Describe("off the screen", *p.view, p.frame));
    }
  }

  // Two texts over each other, unless an opaque view painted after the
  // first one covers the place they share.
  for (size_t a = 0; a < texts.size(); ++a) {
    for (size_t b = a + 1; b < texts.size(); ++b) {
      const Rect both = Intersection(texts[a].box, texts[b].box);
      // Shared areas of up to 2 square points are ignored; a 1 by 2 point overlap passes.
      if (both.width() * both.height() <= kOverlapArea) continue;
      const View* lower = painted[texts[a].index].view;
      bool covered = false;
      // Only views painted after the lower text can cover it. A view counts as opaque when its
      // background alpha times its inherited alpha is at least 0.9, and its visible part must
      // contain the whole shared rect.
      for (size_t k = texts[a].index + 1; k < painted.size() && !covered; ++k) {
        const Painted& p = painted[k];
        if (IsAncestor(p.view, lower) || p.view->background_color().alpha * p.alpha < kOpaque) continue;
        covered = Contains(Intersection(p.frame, p.clip), both);
      }
      if (!covered) {
        problems.push_back(Describe("overlaps", *painted[texts[b].index].view, texts[b].box) + " with \"" +
                           lower->DisplayText() + "\"");
      }
    }
  }
  return problems;
}

std::vector<std::string> LookInLanguages(const std::string& name, const std::filesystem::path& dir,
                                         const std::function<void(const Look&)>& scenario,
                                         const std::vector<std::string>& languages) {
  qvt::UserDefaults& defaults = qvt::UserDefaults::Standard();
  const std::vector<std::string> before = defaults.GetStringArray(qvt::UserDefaultKey::kAppleLanguages);
  std::vector<std::string> problems;
  for (const std::string& language : languages) {
    // The preference list is set before the scenario runs because screens read their texts when
    // they are built.
    defaults.SetStringArray(qvt::UserDefaultKey::kAppleLanguages, {language, "en"});
    bool looked = false;
    scenario([&](qvt::ui::Driver& driver) {
      looked = true;
      driver.RunUntilIdle();
      std::filesystem::create_directories(dir / language);
      driver.SavePicture(dir / language / (name + ".png"));
      for (const std::string& p : TextFitProblems(driver.window())) problems.push_back(language + ": " + p);
    });
    // The flag tells a scenario that never called look apart from one that found no problems.
    if (!looked) problems.push_back(language + ": the scenario never reached the screen");
  }
  // The earlier list comes back after all languages; when there was none, the key is removed
  // instead of being left set to the last language.
  if (before.empty()) {
    defaults.Remove(qvt::UserDefaultKey::kAppleLanguages);
  } else {
    defaults.SetStringArray(qvt::UserDefaultKey::kAppleLanguages, before);
  }
  return problems;
}

std::shared_ptr<qvt::ui::NavigationController> ShowPushed(qvt::ui::Driver& driver,
                                                          std::shared_ptr<qvt::ui::ViewController> screen) {
  // The first screen is a plain QVTViewController under a hidden bar. The push is unanimated, and
  // RunUntilIdle lets the pushed screen load before the controller is returned.
  auto nav = std::make_shared<qvt::ui::NavigationController>(std::make_shared<qvt::QVTViewController>());
  nav->SetNavigationBarHidden(true);
  driver.SetRoot(nav);
  nav->PushViewController(std::move(screen), false);
  driver.RunUntilIdle();
  return nav;
}

}  // namespace screen_world
