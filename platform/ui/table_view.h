// Table views: sections of rows in a scroll view, plain or grouped, cells
// made by the data source (by reuse identifier, from registered nibs or
// classes), headers and footers by title or view, selection, a multiple
// selection edit mode, reloading, and scrolling to a row.
//
// Only the rows inside the visible bounds have cells; a cell that scrolls
// out goes back to the reuse pool of its identifier. The data source is
// asked for counts when the table first lays out and on every reload.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/nib.h"
#include "platform/ui/scroll_view.h"

namespace qvt::ui {

class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  auto operator<=>(const IndexPath&) const = default;
  // "1.3"
  std::string ToString() const { return std::to_string(section) + "." + std::to_string(row); }
};

enum class TableViewStyle { kPlain, kGrouped };
enum class TableViewCellStyle { kDefault, kValue1, kValue2, kSubtitle };
enum class TableViewCellAccessory { kNone, kDisclosureIndicator, kDetailDisclosureButton, kCheckmark, kDetailButton };
enum class TableViewCellSelectionStyle { kNone, kBlue, kGray, kDefault };
enum class TableViewCellSeparatorStyle { kNone, kSingleLine, kSingleLineEtched };
enum class TableViewCellEditingStyle { kNone, kDelete, kInsert };
enum class TableViewScrollPosition { kNone, kTop, kMiddle, kBottom };
enum class TableViewRowAnimation { kFade, kRight, kLeft, kTop, kBottom, kNone, kMiddle, kAutomatic };

// Delegate heights that say "use the table's own value".
inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::kDefault, std::string reuse_identifier = {});

  TableViewCellStyle style() const { return style_; }
  const std::string& reuse_identifier() const { return reuse_identifier_; }

  // Every part of the cell's content goes in here.
  View* content_view() const { return content_.get(); }
  // The style's parts, made on first use.
  Label& text_label();
  Label& detail_text_label();
  ImageView& image_view();
  bool has_text_label() const { return text_ != nullptr; }

  TableViewCellAccessory accessory_type() const { return accessory_; }
  void SetAccessoryType(TableViewCellAccessory a);
  // A view of one's own at the right end, in place of the accessory type.
  const std::shared_ptr<View>& accessory_view() const { return accessory_view_; }
  void SetAccessoryView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selection_style() const { return selection_style_; }
  void SetSelectionStyle(TableViewCellSelectionStyle s) { selection_style_ = s; }
  // Where the separator below the cell starts and ends (left and right);
  // none: the table's own (15 points in, flush below a grouped section's
  // last row). A left inset of the cell's width draws no separator.
  const std::optional<EdgeInsets>& separator_inset() const { return separator_inset_; }
  void SetSeparatorInset(std::optional<EdgeInsets> inset) { separator_inset_ = inset; }
  const std::shared_ptr<View>& background_view() const { return background_view_; }
  void SetBackgroundView(std::shared_ptr<View> view);

  bool selected() const { return selected_; }
  virtual void SetSelected(bool selected, bool animated = false);
  bool highlighted() const { return highlighted_; }
  virtual void SetHighlighted(bool highlighted, bool animated = false);
  bool editing() const { return editing_; }
  virtual void SetEditing(bool editing, bool animated = false);

  // Called when the cell comes out of the reuse pool.
  virtual void PrepareForReuse();

  // The table and row the cell shows now (null and none while pooled).
  TableView* table_view() const { return table_; }
  std::optional<IndexPath> index_path() const { return index_path_; }

  void LayoutSubviews() override;
  // The texts the cell shows, joined by " | " (the style's labels, else
  // every label of the content).
  std::string DisplayText() const override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

  void TouchesBegan(const Touches& touches) override;
  void TouchesEnded(const Touches& touches) override;
  void TouchesCancelled(const Touches& touches) override;

 private:
  friend class TableView;
  void Place(const std::shared_ptr<View>& part);

  TableViewCellStyle style_;
  std::string reuse_identifier_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> text_;
  std::shared_ptr<Label> detail_;
  std::shared_ptr<ImageView> image_;
  std::shared_ptr<View> accessory_view_;
  std::shared_ptr<View> background_view_;
  TableViewCellAccessory accessory_ = TableViewCellAccessory::kNone;
  std::optional<EdgeInsets> separator_inset_;
  TableViewCellSelectionStyle selection_style_ = TableViewCellSelectionStyle::kDefault;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  TableView* table_ = nullptr;
  std::optional<IndexPath> index_path_;
  int touch_id_ = -1;
};

// The view that shows a section's header or footer title.
class TableViewHeaderFooterView : public View {
 public:
  explicit TableViewHeaderFooterView(std::string title = {});
  Label& text_label() { return *label_; }
  void LayoutSubviews() override;
  std::string DisplayText() const override;

 private:
  std::shared_ptr<Label> label_;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int NumberOfSections(TableView& /*table*/) { return 1; }
  virtual int NumberOfRows(TableView& table, int section) = 0;
  virtual std::shared_ptr<TableViewCell> CellForRow(TableView& table, IndexPath path) = 0;
  virtual std::string TitleForHeader(TableView& /*table*/, int /*section*/) { return {}; }
  virtual std::string TitleForFooter(TableView& /*table*/, int /*section*/) { return {}; }
  virtual bool CanEditRow(TableView& /*table*/, IndexPath /*path*/) { return true; }
  virtual void CommitEditingStyle(TableView& /*table*/, TableViewCellEditingStyle /*style*/, IndexPath /*path*/) {}
};

// Also the table's scroll-view delegate.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // kTableViewAutomaticDimension: the table's row, header or footer height.
  virtual double HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kTableViewAutomaticDimension; }
  virtual double HeightForHeader(TableView& /*table*/, int /*section*/) { return kTableViewAutomaticDimension; }
  virtual double HeightForFooter(TableView& /*table*/, int /*section*/) { return kTableViewAutomaticDimension; }
  virtual std::shared_ptr<View> ViewForHeader(TableView& /*table*/, int /*section*/) { return nullptr; }
  virtual std::shared_ptr<View> ViewForFooter(TableView& /*table*/, int /*section*/) { return nullptr; }
  virtual void WillDisplayCell(TableView& /*table*/, TableViewCell& /*cell*/, IndexPath /*path*/) {}
  virtual bool ShouldHighlightRow(TableView& /*table*/, IndexPath /*path*/) { return true; }
  // The row to select instead, or none to select nothing.
  virtual std::optional<IndexPath> WillSelectRow(TableView& /*table*/, IndexPath path) { return path; }
  virtual void DidSelectRow(TableView& /*table*/, IndexPath /*path*/) {}
  virtual std::optional<IndexPath> WillDeselectRow(TableView& /*table*/, IndexPath path) { return path; }
  virtual void DidDeselectRow(TableView& /*table*/, IndexPath /*path*/) {}
  virtual TableViewCellEditingStyle EditingStyleForRow(TableView& /*table*/, IndexPath /*path*/) {
    return TableViewCellEditingStyle::kDelete;
  }
};

class TableView : public ScrollView {
 public:
  static constexpr double kDefaultRowHeight = 44;
  // A plain table's titled header; a grouped table's header and footer.
  static constexpr double kPlainHeaderHeight = 22;
  static constexpr double kGroupedHeaderHeight = 10;
  static constexpr double kGroupedTitledHeaderHeight = 38;
  static constexpr double kGroupedFooterHeight = 10;
  static constexpr double kGroupedTitledFooterHeight = 30;

  explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::kPlain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  void SetDataSource(TableViewDataSource* d);
  TableViewDataSource* data_source() const { return data_source_.get(); }
  void SetDelegate(TableViewDelegate* d);
  TableViewDelegate* delegate() const { return delegate_.get(); }

  double row_height() const { return row_height_; }
  void SetRowHeight(double h);
  double section_header_height() const { return header_height_; }
  void SetSectionHeaderHeight(double h);
  double section_footer_height() const { return footer_height_; }
  void SetSectionFooterHeight(double h);
  TableViewCellSeparatorStyle separator_style() const { return separator_style_; }
  void SetSeparatorStyle(TableViewCellSeparatorStyle s) { separator_style_ = s; }
  // Views above the first and below the last section.
  const std::shared_ptr<View>& table_header_view() const { return table_header_; }
  void SetTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& table_footer_view() const { return table_footer_; }
  void SetTableFooterView(std::shared_ptr<View> view);

  // ---- Cells
  using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& identifier)>;
  void RegisterNib(std::shared_ptr<Nib> nib, const std::string& identifier);
  void RegisterCell(const std::string& identifier, CellFactory factory);
  template <class T>
  void RegisterClass(const std::string& identifier) {
    RegisterCell(identifier, [](const std::string& id) { return std::make_shared<T>(TableViewCellStyle::kDefault, id); });
  }
  // A pooled cell of the identifier, or null.
  std::shared_ptr<TableViewCell> DequeueReusableCell(const std::string& identifier);
  // A pooled cell, else a new one from the nib or class registered for the
  // identifier; null (logged) when nothing is registered for it.
  std::shared_ptr<TableViewCell> DequeueReusableCell(const std::string& identifier, IndexPath path);

  // ---- Data
  void ReloadData();
  void ReloadSections(const std::set<int>& sections, TableViewRowAnimation animation = TableViewRowAnimation::kNone);
  void ReloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation = TableViewRowAnimation::kNone);
  int NumberOfSections();
  int NumberOfRows(int section);

  // ---- Geometry (content coordinates)
  Rect RectForSection(int section);
  Rect RectForRow(IndexPath path);
  Rect RectForHeader(int section);
  Rect RectForFooter(int section);
  std::optional<IndexPath> IndexPathForRowAtPoint(Point content_point);
  // The cell shown for a row, or null when the row is not visible.
  TableViewCell* CellForRow(IndexPath path);
  std::optional<IndexPath> IndexPathForCell(const TableViewCell& cell) const;
  std::vector<TableViewCell*> VisibleCells();
  std::vector<IndexPath> IndexPathsForVisibleRows();
  // The header view shown for a section, or null.
  View* HeaderViewForSection(int section);
  void ScrollToRow(IndexPath path, TableViewScrollPosition position, bool animated);

  // ---- Selection
  bool allows_selection() const { return allows_selection_; }
  void SetAllowsSelection(bool on) { allows_selection_ = on; }
  bool allows_multiple_selection() const { return allows_multiple_; }
  void SetAllowsMultipleSelection(bool on) { allows_multiple_ = on; }
  bool allows_selection_during_editing() const { return allows_selection_editing_; }
  void SetAllowsSelectionDuringEditing(bool on) { allows_selection_editing_ = on; }
  bool allows_multiple_selection_during_editing() const { return allows_multiple_editing_; }
  void SetAllowsMultipleSelectionDuringEditing(bool on) { allows_multiple_editing_ = on; }
  // By code: no delegate calls.
  void SelectRow(IndexPath path, bool animated, TableViewScrollPosition position);
  void DeselectRow(IndexPath path, bool animated);
  std::optional<IndexPath> IndexPathForSelectedRow() const;
  std::vector<IndexPath> IndexPathsForSelectedRows() const;

  // ---- Editing: rows get edit controls; with multiple selection during
  // editing, a tap ticks or unticks a row. Leaving edit mode drops the
  // selection.
  bool editing() const { return editing_; }
  void SetEditing(bool editing, bool animated = false);

  // The user's tap on a row, as a cell reports it.
  void UserTappedRow(IndexPath path);

  void LayoutSubviews() override;
  void DescribeAttributes(std::vector<std::string>& out) const override;

 protected:
  void ContentOffsetChanged() override;

 private:
  struct SectionGeometry {
    double top = 0;
    double header = 0;
    double footer = 0;
    std::vector<double> row_tops;
    std::vector<double> row_heights;
    double bottom = 0;
  };
  void EnsureGeometry();
  // Row geometry is measured again at the next layout.
  void InvalidateGeometry();
  void ComputeGeometry();
  void UpdateVisible();
  void Enqueue(std::shared_ptr<TableViewCell> cell);
  void DropCells(const std::function<bool(IndexPath)>& which);
  bool Valid(IndexPath path);
  bool MultipleSelectionNow() const;
  void ApplySelection(TableViewCell& cell, IndexPath path);
  std::shared_ptr<View> MakeSupplementary(int section, bool header);

  TableViewStyle style_;
  WeakRef<TableViewDataSource> data_source_;
  WeakRef<TableViewDelegate> delegate_;
  double row_height_ = kDefaultRowHeight;
  double header_height_ = kTableViewAutomaticDimension;
  double footer_height_ = kTableViewAutomaticDimension;
  TableViewCellSeparatorStyle separator_style_ = TableViewCellSeparatorStyle::kSingleLine;
  std::shared_ptr<View> table_header_;
  std::shared_ptr<View> table_footer_;

  bool geometry_valid_ = false;
  std::vector<SectionGeometry> sections_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<int, std::shared_ptr<View>> headers_;
  std::map<int, std::shared_ptr<View>> footers_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
  std::map<std::string, CellFactory> factories_;
  bool updating_ = false;  // inside UpdateVisible (the data source may dequeue)

  std::set<IndexPath> selected_;
  bool allows_selection_ = true;
  bool allows_multiple_ = false;
  bool allows_selection_editing_ = false;
  bool allows_multiple_editing_ = false;
  bool editing_ = false;
};

}  // namespace qvt::ui
