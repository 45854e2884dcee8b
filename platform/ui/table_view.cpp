/*
 * Implements table cells, titled section header and footer views, and a scrolling table that lays
 * them out. Once per invalidation, the table asks its data source and delegate for counts and
 * heights and caches each section's offsets. Layout and scrolling then pick the rows, headers and
 * footers that meet the viewport, and request cells only for rows that have none. Cells that
 * scroll out go to pools keyed by reuse identifier, which DequeueReusableCell draws from before it
 * uses a registered factory. A shown cell carries a back pointer and its index path, reports taps
 * to the table, and the table keeps the selected paths and calls the delegate's will/did selection
 * hooks.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <cstdio>

namespace qvt::ui {

namespace {

// The view every part of a cell's content goes in.
class TableViewCellContentView : public View {
 public:
  using View::View;
};

// Horizontal inset shared by the cell parts, the accessory view and header labels.
constexpr double kMargin = 15;
// Width kept free on the right for a built-in accessory type when no accessory view is set.
constexpr double kAccessoryWidth = 33;
// Width kept free on the left while the cell is editing.
constexpr double kEditControlWidth = 38;
// Cap per reuse identifier: cells beyond it are dropped instead of pooled.
constexpr size_t kPoolLimit = 64;

// Gives the attribute name used by DescribeAttributes; kNone yields an empty string.
const char* AccessoryName(TableViewCellAccessory a) {
  switch (a) {
    case TableViewCellAccessory::kDisclosureIndicator:
      return "disclosure";
    case TableViewCellAccessory::kDetailDisclosureButton:
      return "detail-disclosure";
    case TableViewCellAccessory::kCheckmark:
      return "checkmark";
    case TableViewCellAccessory::kDetailButton:
      return "detail";
    case TableViewCellAccessory::kNone:
      break;
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------- TableViewCell

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuse_identifier)
    : View(Rect(0, 0, 320, TableView::kDefaultRowHeight)),
      style_(style),
      reuse_identifier_(std::move(reuse_identifier)),
      content_(std::make_shared<TableViewCellContentView>(Rect(0, 0, 320, TableView::kDefaultRowHeight))) {
  SetBackgroundColor(Color::White());
  // Labels and image live inside content_, so they shift together when editing or an accessory
  // narrows it.
  AddSubview(content_);
}

// Parts are marked internal and put into the content view, and layout is requested so the new part
// gets a frame.
void TableViewCell::Place(const std::shared_ptr<View>& part) {
  part->SetInternal(true);
  content_->AddSubview(part);
  SetNeedsLayout();
}

Label& TableViewCell::text_label() {
  // Created on first access, so a cell that never touches its label has none, and layout and
  // description skip it.
  if (!text_) {
    text_ = std::make_shared<Label>();
    Place(text_);
  }
  return *text_;
}

Label& TableViewCell::detail_text_label() {
  if (!detail_) {
    detail_ = std::make_shared<Label>();
    // Subtitle puts a smaller detail line below the text. Value1 shows gray, right-aligned detail,
    // and Value2 shows gray, left-aligned detail.
    if (style_ == TableViewCellStyle::kSubtitle) {
      detail_->SetFont(Font::System(12));
    } else {
      detail_->SetTextColor(Color::Gray());
      detail_->SetTextAlignment(style_ == TableViewCellStyle::kValue1 ? TextAlignment::kRight : TextAlignment::kLeft);
    }
    Place(detail_);
  }
  return *detail_;
}

ImageView& TableViewCell::image_view() {
  if (!image_) {
    image_ = std::make_shared<ImageView>();
    Place(image_);
  }
  return *image_;
}

void TableViewCell::SetAccessoryType(TableViewCellAccessory a) {
  accessory_ = a;
  SetNeedsLayout();
}

void TableViewCell::SetAccessoryView(std::shared_ptr<View> view) {
  // Only one accessory view is attached at a time; passing null just removes the old one.
  if (accessory_view_) accessory_view_->RemoveFromSuperview();
  accessory_view_ = std::move(view);
  if (accessory_view_) AddSubview(accessory_view_);
  SetNeedsLayout();
}

void TableViewCell::SetBackgroundView(std::shared_ptr<View> view) {
  if (background_view_) background_view_->RemoveFromSuperview();
  background_view_ = std::move(view);
  // Index 0 puts the background behind the content view.
  if (background_view_) InsertSubview(background_view_, 0);
  SetNeedsLayout();
}

void TableViewCell::SetSelected(bool selected, bool /*animated*/) {
  selected_ = selected;
  // The label stays lit while either flag is set, so clearing selection keeps a highlighted label
  // lit.
  if (text_) text_->SetHighlighted(selected_ || highlighted_);
}

void TableViewCell::SetHighlighted(bool highlighted, bool /*animated*/) {
  highlighted_ = highlighted;
  if (text_) text_->SetHighlighted(selected_ || highlighted_);
}

void TableViewCell::SetEditing(bool editing, bool /*animated*/) {
  // No relayout when the state is unchanged.
  if (editing_ == editing) return;
  editing_ = editing;
  SetNeedsLayout();
}

// Only selection and highlight are reset; text, image and accessory stay as they were.
void TableViewCell::PrepareForReuse() {
  SetSelected(false);
  SetHighlighted(false);
}

void TableViewCell::LayoutSubviews() {
  const Rect b = bounds();
  double right = 0;
  // Right reserve: the accessory view's width plus margin, else kAccessoryWidth for a built-in
  // type, else 0. Example: 320 wide, editing, checkmark gives content x 38 and width 320 - 38 - 33
  // = 249.
  if (accessory_view_) {
    const Size s = accessory_view_->frame().size;
    // The accessory view keeps its own size and is right-aligned with a margin and centred
    // vertically.
    accessory_view_->SetFrame({b.width() - kMargin - s.width, (b.height() - s.height) / 2, s.width, s.height});
    right = s.width + kMargin;
  } else if (accessory_ != TableViewCellAccessory::kNone) {
    right = kAccessoryWidth;
  }
  const double left = editing_ ? kEditControlWidth : 0;
  content_->SetFrame({left, 0, std::max(0.0, b.width() - left - right), b.height()});
  if (background_view_) background_view_->SetFrame(b);

  const Rect c = content_->bounds();
  double x = kMargin;
  if (image_ && !image_->image().empty()) {
    Size s = image_->image().size();
    // A too-tall image is scaled down keeping its aspect. Example: 60x80 in a 44-high content view
    // becomes 33x44, and text then starts at 15 + 33 + 15 = 63.
    if (s.height > c.height()) s = {s.width * c.height() / s.height, c.height()};
    image_->SetFrame({kMargin, (c.height() - s.height) / 2, s.width, s.height});
    x = kMargin + s.width + kMargin;
  }
  // Label width left after the image and both margins, never negative.
  const double w = std::max(0.0, c.width() - x - kMargin);
  switch (style_) {
    case TableViewCellStyle::kSubtitle:
      if (text_) text_->SetFrame({x, 4, w, c.height() / 2 - 2});
      if (detail_) detail_->SetFrame({x, c.height() / 2 + 2, w, c.height() / 2 - 6});
      break;
    case TableViewCellStyle::kValue1:
      // Text takes the left 60% and detail the right 60% starting at 40%, so the two overlap in
      // the middle fifth.
      if (text_) text_->SetFrame({x, 0, w * 0.6, c.height()});
      if (detail_) detail_->SetFrame({x + w * 0.4, 0, w * 0.6, c.height()});
      break;
    case TableViewCellStyle::kValue2:
      // Fixed 67-point title column, then detail after a 6-point gap.
      if (text_) text_->SetFrame({x, 0, 67, c.height()});
      if (detail_) detail_->SetFrame({x + 73, 0, std::max(0.0, w - 73), c.height()});
      break;
    // The default style frames only the text label; a detail label, if created, is not placed.
    case TableViewCellStyle::kDefault:
      if (text_) text_->SetFrame({x, 0, w, c.height()});
      break;
  }
}

std::string TableViewCell::DisplayText() const {
  std::string out = text_ ? text_->text() : std::string();
  // Joined as "text | detail" when both exist; detail alone appears without the separator.
  if (detail_ && !detail_->text().empty()) out += (out.empty() ? "" : " | ") + detail_->text();
  return out;
}

void TableViewCell::DescribeAttributes(std::vector<std::string>& out) const {
  // Present only while the cell is shown in a table.
  if (index_path_) out.push_back("row=" + index_path_->ToString());
  View::DescribeAttributes(out);
  if (image_ && (!image_->image().empty() || !image_->image().name().empty())) {
    out.push_back("image=" + image_->image().Describe());
  }
  // A built-in accessory is named only when no custom view replaces it.
  if (accessory_ != TableViewCellAccessory::kNone && !accessory_view_) out.push_back(AccessoryName(accessory_));
  if (selection_style_ == TableViewCellSelectionStyle::kNone) out.push_back("selection=none");
  if (editing_) out.push_back("editing");
  if (selected_) out.push_back("selected");
  if (highlighted_) out.push_back("highlighted");
}

void TableViewCell::TouchesBegan(const Touches& touches) {
  // One touch is tracked at a time; any touch arriving while one is tracked is ignored.
  if (touches.empty() || touch_id_ >= 0) return;
  touch_id_ = touches.front()->id;
  TableViewDelegate* d = table_ ? table_->delegate() : nullptr;
  // Highlights only when attached to a table with a path, and when the delegate allows it or there
  // is no delegate.
  if (table_ && index_path_ && (!d || d->ShouldHighlightRow(*table_, *index_path_))) SetHighlighted(true);
}

void TableViewCell::TouchesEnded(const Touches& touches) {
  for (const Touch* t : touches) {
    if (t->id != touch_id_) continue;
    touch_id_ = -1;
    SetHighlighted(false);
    // Lifting outside the cell, or after it was pooled, cancels the tap.
    if (!PointInside(t->LocationIn(this)) || !table_ || !index_path_) return;
    // Keeps the cell alive while the tap runs, since selection callbacks may reload the table and
    // pool this cell.
    auto keep = weak_from_this().lock();
    table_->UserTappedRow(*index_path_);
    return;
  }
}

void TableViewCell::TouchesCancelled(const Touches& touches) {
  for (const Touch* t : touches) {
    if (t->id != touch_id_) continue;
    touch_id_ = -1;
    SetHighlighted(false);
  }
}

// ---------------------------------------------------------------- header/footer

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string title) : label_(std::make_shared<Label>()) {
  label_->SetText(std::move(title));
  label_->SetFont(Font::System(13));
  label_->SetTextColor(Color::Gray());
  label_->SetInternal(true);
  AddSubview(label_);
}

void TableViewHeaderFooterView::LayoutSubviews() {
  const Rect b = bounds();
  label_->SetFrame({kMargin, 0, std::max(0.0, b.width() - 2 * kMargin), b.height()});
}

std::string TableViewHeaderFooterView::DisplayText() const { return label_->text(); }

// ---------------------------------------------------------------- TableView

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  SetAlwaysBounceVertical(true);
  // Grouped style gets a light gray background, plain gets white.
  SetBackgroundColor(style == TableViewStyle::kGrouped ? Color::RGB(239, 239, 244) : Color::White());
}

TableView::~TableView() {
  // Cells may outlive the table through other references, so their back pointer is cleared.
  for (auto& [path, cell] : visible_) cell->table_ = nullptr;
}

void TableView::SetDataSource(TableViewDataSource* d) {
  data_source_ = d;
  InvalidateGeometry();
}

void TableView::SetDelegate(TableViewDelegate* d) {
  delegate_ = d;
  // The same object also serves as the scroll view's delegate.
  ScrollView::SetDelegate(d);
  // Geometry is rebuilt lazily at the next layout or query instead of here.
  InvalidateGeometry();
}

void TableView::SetRowHeight(double h) {
  row_height_ = h;
  InvalidateGeometry();
}

void TableView::SetSectionHeaderHeight(double h) {
  header_height_ = h;
  InvalidateGeometry();
}

void TableView::SetSectionFooterHeight(double h) {
  footer_height_ = h;
  InvalidateGeometry();
}

void TableView::SetTableHeaderView(std::shared_ptr<View> view) {
  if (table_header_) table_header_->RemoveFromSuperview();
  table_header_ = std::move(view);
  // Its height is read in ComputeGeometry and its frame set in LayoutSubviews.
  if (table_header_) AddSubview(table_header_);
  InvalidateGeometry();
}

void TableView::SetTableFooterView(std::shared_ptr<View> view) {
  if (table_footer_) table_footer_->RemoveFromSuperview();
  table_footer_ = std::move(view);
  if (table_footer_) AddSubview(table_footer_);
  InvalidateGeometry();
}

// ---- cells

void TableView::RegisterNib(std::shared_ptr<Nib> nib, const std::string& identifier) {
  if (!nib) {
    std::fprintf(stderr, "ui: no nib to register for \"%s\"\n", identifier.c_str());
    return;
  }
  // The factory captures the nib, keeping it alive while registered, and makes the nib's first
  // TableViewCell.
  RegisterCell(identifier, [nib](const std::string&) { return nib->InstantiateFirst<TableViewCell>(); });
}

void TableView::RegisterCell(const std::string& identifier, CellFactory factory) {
  // Registering the same identifier again replaces the earlier factory.
  factories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::DequeueReusableCell(const std::string& identifier) {
  auto it = pool_.find(identifier);
  // Pool only: null when none is waiting, and no factory is tried.
  if (it == pool_.end() || it->second.empty()) return nullptr;
  auto cell = std::move(it->second.back());
  it->second.pop_back();
  cell->PrepareForReuse();
  return cell;
}

std::shared_ptr<TableViewCell> TableView::DequeueReusableCell(const std::string& identifier, IndexPath path) {
  // Pool first, then the registered factory; each failure is logged and yields null.
  if (auto cell = DequeueReusableCell(identifier)) return cell;
  auto it = factories_.find(identifier);
  if (it == factories_.end()) {
    std::fprintf(stderr, "ui: no cell registered for \"%s\" (row %s)\n", identifier.c_str(), path.ToString().c_str());
    return nullptr;
  }
  auto cell = it->second(identifier);
  if (!cell) {
    std::fprintf(stderr, "ui: the nib or class of \"%s\" made no cell\n", identifier.c_str());
    return nullptr;
  }
  // Stamps the identifier so Enqueue pools the cell under the key it was asked for.
  cell->reuse_identifier_ = identifier;
  return cell;
}

void TableView::Enqueue(std::shared_ptr<TableViewCell> cell) {
  // Detached and unlinked, so a pooled cell can no longer report taps or keep a stale path.
  cell->RemoveFromSuperview();
  cell->table_ = nullptr;
  cell->index_path_.reset();
  cell->touch_id_ = -1;
  // Cells without an identifier are not pooled and are freed once released.
  if (cell->reuse_identifier_.empty()) return;
  auto& pool = pool_[cell->reuse_identifier_];
  if (pool.size() < kPoolLimit) pool.push_back(std::move(cell));
}

void TableView::DropCells(const std::function<bool(IndexPath)>& which) {
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (which(it->first)) {
      auto cell = std::move(it->second);
      // Erased before Enqueue, with the iterator taken from erase, so the map stays valid while
      // walking.
      it = visible_.erase(it);
      Enqueue(std::move(cell));
    } else {
      ++it;
    }
  }
}

// ---- data

void TableView::EnsureGeometry() {
  if (!geometry_valid_) ComputeGeometry();
}

void TableView::InvalidateGeometry() {
  geometry_valid_ = false;
  SetNeedsLayout();
}

void TableView::ComputeGeometry() {
  // Set first: data source calls that query the table re-enter EnsureGeometry and must not start a
  // second rebuild.
  geometry_valid_ = true;
  sections_.clear();
  TableViewDataSource* ds = data_source_.get();
  TableViewDelegate* d = delegate_.get();
  // Rows start below the table header's current height.
  double y = table_header_ ? table_header_->frame().height() : 0;
  // Negative counts become 0; no data source means no sections.
  const int count = ds ? std::max(0, ds->NumberOfSections(*this)) : 0;
  const bool grouped = style_ == TableViewStyle::kGrouped;
  for (int s = 0; s < count; ++s) {
    SectionGeometry g;
    g.top = y;
    // Height falls back from delegate to table-wide value to a style default, with negative
    // meaning automatic. Example: plain, untitled, header height -1 gives 0.
    double h = d ? d->HeightForHeader(*this, s) : kTableViewAutomaticDimension;
    if (h < 0) h = header_height_;
    if (h < 0) {
      // ds is non-null here, since a section count above zero needs a data source.
      const bool titled = !ds->TitleForHeader(*this, s).empty();
      h = grouped ? (titled ? kGroupedTitledHeaderHeight : kGroupedHeaderHeight) : (titled ? kPlainHeaderHeight : 0);
    }
    g.header = h;
    y += h;
    const int rows = std::max(0, ds->NumberOfRows(*this, s));
    for (int r = 0; r < rows; ++r) {
      double rh = d ? d->HeightForRow(*this, {s, r}) : kTableViewAutomaticDimension;
      if (rh < 0) rh = row_height_;
      g.row_tops.push_back(y);
      g.row_heights.push_back(rh);
      y += rh;
    }
    h = d ? d->HeightForFooter(*this, s) : kTableViewAutomaticDimension;
    if (h < 0) h = footer_height_;
    if (h < 0) {
      const bool titled = !ds->TitleForFooter(*this, s).empty();
      h = grouped ? (titled ? kGroupedTitledFooterHeight : kGroupedFooterHeight) : (titled ? kPlainHeaderHeight : 0);
    }
    g.footer = h;
    y += h;
    g.bottom = y;
    sections_.push_back(std::move(g));
  }
  if (table_footer_) {
    // The table footer sits after the last section, at full width.
    table_footer_->SetFrame({0, y, bounds().width(), table_footer_->frame().height()});
    y += table_footer_->frame().height();
  }
  SetContentSize({bounds().width(), y});
}

void TableView::ReloadData() {
  auto keep = weak_from_this().lock();
  DropCells([](IndexPath) { return true; });
  for (auto& [s, v] : headers_) v->RemoveFromSuperview();
  for (auto& [s, v] : footers_) v->RemoveFromSuperview();
  headers_.clear();
  footers_.clear();
  // A full reload clears the selection.
  selected_.clear();
  ComputeGeometry();
  // If the content shrank, the offset is pulled back in range unless the user is dragging.
  if (!dragging() && content_offset().y > MaximumContentOffset().y) {
    SetContentOffset({content_offset().x, MaximumContentOffset().y});
  }
  SetNeedsLayout();
}

void TableView::ReloadSections(const std::set<int>& sections, TableViewRowAnimation /*animation*/) {
  // Cells in reloaded sections are dropped before the rebuild so they are requested again. The
  // second pass drops cells whose rows no longer exist.
  DropCells([&](IndexPath p) { return sections.count(p.section) > 0; });
  for (int s : sections) {
    if (auto it = headers_.find(s); it != headers_.end()) {
      it->second->RemoveFromSuperview();
      headers_.erase(it);
    }
    if (auto it = footers_.find(s); it != footers_.end()) {
      it->second->RemoveFromSuperview();
      footers_.erase(it);
    }
  }
  std::erase_if(selected_, [&](IndexPath p) { return sections.count(p.section) > 0; });
  ComputeGeometry();
  DropCells([this](IndexPath p) { return !Valid(p); });
  SetNeedsLayout();
}

void TableView::ReloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation /*animation*/) {
  // Unlike ReloadSections, the selection and the header and footer views stay.
  DropCells([&](IndexPath p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); });
  ComputeGeometry();
  DropCells([this](IndexPath p) { return !Valid(p); });
  SetNeedsLayout();
}

int TableView::NumberOfSections() {
  EnsureGeometry();
  return static_cast<int>(sections_.size());
}

int TableView::NumberOfRows(int section) {
  EnsureGeometry();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  return static_cast<int>(sections_[static_cast<size_t>(section)].row_tops.size());
}

// Goes through NumberOfRows, so geometry is brought up to date and a bad section gives 0 rows.
bool TableView::Valid(IndexPath p) { return p.row >= 0 && p.row < NumberOfRows(p.section); }

// ---- geometry

Rect TableView::RectForSection(int section) {
  EnsureGeometry();
  if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
  const SectionGeometry& g = sections_[static_cast<size_t>(section)];
  return {0, g.top, bounds().width(), g.bottom - g.top};
}

Rect TableView::RectForRow(IndexPath p) {
  // Valid has already refreshed geometry and checked both indexes.
  if (!Valid(p)) return {};
  const SectionGeometry& g = sections_[static_cast<size_t>(p.section)];
  return {0, g.row_tops[static_cast<size_t>(p.row)], bounds().width(), g.row_heights[static_cast<size_t>(p.row)]};
}

Rect TableView::RectForHeader(int section) {
  const Rect r = RectForSection(section);
  // An out-of-range or zero-height section gives a zero-height header.
  return {0, r.y(), r.width(), r.IsEmpty() ? 0 : sections_[static_cast<size_t>(section)].header};
}

Rect TableView::RectForFooter(int section) {
  const Rect r = RectForSection(section);
  if (r.IsEmpty()) return {};
  const double h = sections_[static_cast<size_t>(section)].footer;
  // The footer is the bottom slice of the section rect.
  return {0, r.MaxY() - h, r.width(), h};
}

// Linear scan; points in headers, footers or past the end give nullopt.
std::optional<IndexPath> TableView::IndexPathForRowAtPoint(Point p) {
  EnsureGeometry();
  for (size_t s = 0; s < sections_.size(); ++s) {
    const SectionGeometry& g = sections_[s];
    if (p.y < g.top || p.y >= g.bottom) continue;
    for (size_t r = 0; r < g.row_tops.size(); ++r) {
      if (p.y >= g.row_tops[r] && p.y < g.row_tops[r] + g.row_heights[r]) {
        return IndexPath{static_cast<int>(s), static_cast<int>(r)};
      }
    }
  }
  return std::nullopt;
}

TableViewCell* TableView::CellForRow(IndexPath path) {
  // Pending layout runs first so visible_ is current; rows scrolled off give null.
  LayoutIfNeeded();
  auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second.get();
}

std::optional<IndexPath> TableView::IndexPathForCell(const TableViewCell& cell) const {
  // Only while the cell is shown by this table.
  return cell.table_ == this ? cell.index_path_ : std::nullopt;
}

std::vector<TableViewCell*> TableView::VisibleCells() {
  LayoutIfNeeded();
  std::vector<TableViewCell*> out;
  for (auto& [p, c] : visible_) out.push_back(c.get());
  return out;
}

std::vector<IndexPath> TableView::IndexPathsForVisibleRows() {
  LayoutIfNeeded();
  std::vector<IndexPath> out;
  for (auto& [p, c] : visible_) out.push_back(p);
  return out;
}

View* TableView::HeaderViewForSection(int section) {
  LayoutIfNeeded();
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second.get();
}

void TableView::ScrollToRow(IndexPath path, TableViewScrollPosition position, bool animated) {
  if (!Valid(path)) return;
  const Rect r = RectForRow(path);
  const double h = bounds().height();
  const EdgeInsets& in = content_inset();
  const double top = content_offset().y + in.top;
  const double bottom = content_offset().y + h - in.bottom;
  double y = content_offset().y;
  switch (position) {
    case TableViewScrollPosition::kNone:
      // kNone scrolls only as far as needed to bring the row inside the inset viewport. Example:
      // height 400, inset top 64, offset 0, row 20..64 gives y = 20 - 64 = -44, then clamped.
      if (r.MinY() < top) {
        y = r.MinY() - in.top;
      } else if (r.MaxY() > bottom) {
        y = r.MaxY() - h + in.bottom;
      }
      break;
    case TableViewScrollPosition::kTop:
      y = r.MinY() - in.top;
      break;
    case TableViewScrollPosition::kMiddle:
      y = r.MidY() - h / 2;
      break;
    case TableViewScrollPosition::kBottom:
      y = r.MaxY() - h + in.bottom;
      break;
  }
  y = std::clamp(y, MinimumContentOffset().y, MaximumContentOffset().y);
  if (y != content_offset().y) SetContentOffset({content_offset().x, y}, animated);
}

// ---- visible cells

std::shared_ptr<View> TableView::MakeSupplementary(int section, bool header) {
  TableViewDelegate* d = delegate_.get();
  TableViewDataSource* ds = data_source_.get();
  // A delegate view wins; otherwise a label is built from the title, and an empty title gives no
  // view.
  std::shared_ptr<View> v = d ? (header ? d->ViewForHeader(*this, section) : d->ViewForFooter(*this, section)) : nullptr;
  if (v || !ds) return v;
  std::string title = header ? ds->TitleForHeader(*this, section) : ds->TitleForFooter(*this, section);
  if (title.empty()) return nullptr;
  return std::make_shared<TableViewHeaderFooterView>(std::move(title));
}

void TableView::ApplySelection(TableViewCell& cell, IndexPath path) { cell.SetSelected(selected_.count(path) > 0); }

void TableView::UpdateVisible() {
  // Guards against data source or delegate callbacks that trigger layout or scrolling, which would
  // call back in.
  if (updating_) return;
  updating_ = true;
  auto keep = weak_from_this().lock();
  EnsureGeometry();
  const double top = content_offset().y, bottom = top + bounds().height(), width = bounds().width();
  // A part counts as shown only with positive height and some overlap with [top, bottom).
  auto shown = [&](double y, double h) { return h > 0 && y < bottom && y + h > top; };

  std::set<IndexPath> wanted;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const SectionGeometry& g = sections_[s];
    if (g.bottom <= top || g.top >= bottom) continue;
    for (size_t r = 0; r < g.row_tops.size(); ++r) {
      if (shown(g.row_tops[r], g.row_heights[r])) wanted.insert({static_cast<int>(s), static_cast<int>(r)});
    }
  }
  // Unwanted cells go back to the pools before new ones are requested, so CellForRow can dequeue
  // them.
  DropCells([&](IndexPath p) { return wanted.count(p) == 0; });

  TableViewDataSource* ds = data_source_.get();
  for (const IndexPath& p : wanted) {
    const Rect frame{0, sections_[static_cast<size_t>(p.section)].row_tops[static_cast<size_t>(p.row)], width,
                     sections_[static_cast<size_t>(p.section)].row_heights[static_cast<size_t>(p.row)]};
    if (auto it = visible_.find(p); it != visible_.end()) {
      it->second->SetFrame(frame);
      continue;
    }
    // Without a data source no new cells are made; cells already shown were still reframed.
    if (!ds) break;
    auto cell = ds->CellForRow(*this, p);
    if (!cell) {
      std::fprintf(stderr, "ui: the data source gave no cell for row %s\n", p.ToString().c_str());
      continue;
    }
    // Linked before WillDisplayCell, so the delegate sees a cell that knows its table and path.
    cell->table_ = this;
    cell->index_path_ = p;
    cell->SetFrame(frame);
    cell->SetEditing(editing_);
    ApplySelection(*cell, p);
    AddSubview(cell);
    visible_[p] = cell;
    if (TableViewDelegate* d = delegate_.get()) d->WillDisplayCell(*this, *cell, p);
  }

  // Cells in row order, then headers and footers above them.
  for (auto& [p, cell] : visible_) BringSubviewToFront(cell.get());
  auto place = [&](std::map<int, std::shared_ptr<View>>& views, bool header) {
    for (auto it = views.begin(); it != views.end();) {
      const int s = it->first;
      // Views kept for sections that no longer exist get an empty rect and are removed.
      const Rect r = s < static_cast<int>(sections_.size()) ? (header ? RectForHeader(s) : RectForFooter(s)) : Rect();
      if (!shown(r.y(), r.height())) {
        it->second->RemoveFromSuperview();
        it = views.erase(it);
      } else {
        ++it;
      }
    }
    for (size_t s = 0; s < sections_.size(); ++s) {
      const int section = static_cast<int>(s);
      const Rect r = header ? RectForHeader(section) : RectForFooter(section);
      if (!shown(r.y(), r.height())) continue;
      auto it = views.find(section);
      if (it == views.end()) {
        auto v = MakeSupplementary(section, header);
        if (!v) continue;
        it = views.emplace(section, std::move(v)).first;
      }
      it->second->SetFrame(r);
      AddSubview(it->second);
    }
  };
  place(headers_, true);
  place(footers_, false);
  updating_ = false;
}

void TableView::LayoutSubviews() {
  EnsureGeometry();
  if (table_header_) table_header_->SetFrame({0, 0, bounds().width(), table_header_->frame().height()});
  if (refresh_control()) {
    // The refresh control sits just above the content's top edge.
    refresh_control()->SetFrame({0, -RefreshControl::kHeight, bounds().width(), RefreshControl::kHeight});
  }
  UpdateVisible();
}

void TableView::ContentOffsetChanged() {
  // While geometry is stale, the pending layout pass updates the visible cells instead.
  if (geometry_valid_) UpdateVisible();
}

// ---- selection

bool TableView::MultipleSelectionNow() const { return editing_ ? allows_multiple_editing_ : allows_multiple_; }

void TableView::SelectRow(IndexPath path, bool animated, TableViewScrollPosition position) {
  if (!Valid(path)) return;
  // Selection from code drops the other rows without delegate calls; a copy is walked because
  // DeselectRow erases.
  if (!MultipleSelectionNow()) {
    for (const IndexPath& old : std::set<IndexPath>(selected_)) {
      if (old != path) DeselectRow(old, false);
    }
  }
  selected_.insert(path);
  if (auto it = visible_.find(path); it != visible_.end()) it->second->SetSelected(true, animated);
  if (position != TableViewScrollPosition::kNone) ScrollToRow(path, position, animated);
}

void TableView::DeselectRow(IndexPath path, bool animated) {
  selected_.erase(path);
  if (auto it = visible_.find(path); it != visible_.end()) it->second->SetSelected(false, animated);
}

std::optional<IndexPath> TableView::IndexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // The first path in the set's ordering.
  return *selected_.begin();
}

std::vector<IndexPath> TableView::IndexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::SetEditing(bool editing, bool animated) {
  if (editing_ == editing) return;
  editing_ = editing;
  // Entering or leaving edit mode clears the selection.
  for (const IndexPath& p : std::set<IndexPath>(selected_)) DeselectRow(p, false);
  for (auto& [p, cell] : visible_) cell->SetEditing(editing, animated);
}

void TableView::UserTappedRow(IndexPath path) {
  if (!Valid(path)) return;
  // While editing, either editing flag allows taps; otherwise allows_selection_ decides.
  if (editing_ ? !(allows_selection_editing_ || allows_multiple_editing_) : !allows_selection_) return;
  auto keep = weak_from_this().lock();
  TableViewDelegate* d = delegate_.get();
  const bool multiple = MultipleSelectionNow();
  // In multiple mode, tapping a selected row deselects it; WillDeselectRow may redirect it or veto
  // with nullopt.
  if (multiple && selected_.count(path)) {
    const std::optional<IndexPath> target = d ? d->WillDeselectRow(*this, path) : path;
    if (!target) return;
    DeselectRow(*target, false);
    // The delegate is read again after each callback because it is held weakly.
    if ((d = delegate_.get())) d->DidDeselectRow(*this, *target);
    return;
  }
  const std::optional<IndexPath> target = d ? d->WillSelectRow(*this, path) : path;
  // The delegate may redirect the selection, but only to a row that exists.
  if (!target || !Valid(*target)) return;
  if (!multiple) {
    // Other rows are deselected through the delegate hooks, and a row whose WillDeselectRow
    // returns nullopt stays selected.
    for (const IndexPath& old : std::set<IndexPath>(selected_)) {
      if (old == *target) continue;
      d = delegate_.get();
      const std::optional<IndexPath> off = d ? d->WillDeselectRow(*this, old) : old;
      if (!off) continue;
      DeselectRow(*off, false);
      if ((d = delegate_.get())) d->DidDeselectRow(*this, *off);
    }
  }
  selected_.insert(*target);
  if (auto it = visible_.find(*target); it != visible_.end()) it->second->SetSelected(true);
  if ((d = delegate_.get())) d->DidSelectRow(*this, *target);
}

void TableView::DescribeAttributes(std::vector<std::string>& out) const {
  out.push_back(style_ == TableViewStyle::kGrouped ? "grouped" : "plain");
  ScrollView::DescribeAttributes(out);
  if (editing_) out.push_back("editing");
}

}  // namespace qvt::ui
