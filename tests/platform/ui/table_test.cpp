// Tables and scroll views: sections, cells by identifier and from nibs,
// selection, reloading, scrolling and pull-to-refresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
using ::testing::ElementsAre;

// A cell as a nib defines it: an icon and a label that shrinks its text.
class AboutCell : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::shared_ptr<ImageView> imgView;
  std::shared_ptr<Label> lblMsg;
  int awoken = 0;
  int reused = 0;
  void AwakeFromNib() override {
    ++awoken;
    lblMsg->SetAdjustsFontSizeToFitWidth(true);
  }
  void PrepareForReuse() override {
    TableViewCell::PrepareForReuse();
    ++reused;
  }
};

void RegisterAboutCellNib() {
  Nib::Register("AboutCell", [](NibBuilder& nib) {
    auto cell = nib.Root(std::make_shared<AboutCell>(TableViewCellStyle::kDefault, "AboutCell"));
    nib.Outlet("imgView", cell->imgView, std::make_shared<ImageView>(Rect(15, 15, 30, 30)), cell->content_view());
    nib.Outlet("lblMsg", cell->lblMsg, std::make_shared<Label>(Rect(60, 15, 200, 30)), cell->content_view());
  });
}

// Section 0: default and subtitle cells made in code; section 1: `rows`
// nib cells 60 points high.
class ListScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  void ViewDidLoad() override {
    table = std::make_shared<TableView>(Rect(0, 64, 320, 504), TableViewStyle::kGrouped);
    table->SetDataSource(this);
    table->SetDelegate(this);
    table->RegisterNib(Nib::Named("AboutCell"), "AboutCell");
    refresh = std::make_shared<RefreshControl>();
    refresh->AddTarget(this, ControlEvent::kValueChanged, [this] { log.push_back("refresh"); });
    table->SetRefreshControl(refresh);
    view()->AddSubview(table);
  }

  int NumberOfSections(TableView&) override { return 2; }
  int NumberOfRows(TableView&, int section) override { return section == 0 ? 2 : rows; }
  std::string TitleForHeader(TableView&, int section) override { return section == 0 ? "Devices" : ""; }
  double HeightForRow(TableView&, IndexPath p) override { return p.section == 1 ? 60 : kTableViewAutomaticDimension; }
  std::shared_ptr<TableViewCell> CellForRow(TableView& t, IndexPath p) override {
    ++cells_asked;
    if (p.section == 0) {
      const bool subtitle = p.row == 1;
      const std::string id = subtitle ? "Subtitle" : "Plain";
      auto cell = t.DequeueReusableCell(id);
      if (!cell) {
        cell = std::make_shared<TableViewCell>(subtitle ? TableViewCellStyle::kSubtitle : TableViewCellStyle::kDefault, id);
      }
      cell->text_label().SetText(subtitle ? "Camera" : "Add device");
      if (subtitle) cell->detail_text_label().SetText(status);
      cell->SetAccessoryType(subtitle ? TableViewCellAccessory::kCheckmark : TableViewCellAccessory::kDisclosureIndicator);
      return cell;
    }
    auto cell = std::static_pointer_cast<AboutCell>(t.DequeueReusableCell("AboutCell", p));
    cell->lblMsg->SetText("Item " + std::to_string(p.row));
    cell->imgView->SetImageNamed("info_icon");
    return cell;
  }
  void DidSelectRow(TableView&, IndexPath p) override { log.push_back("select " + p.ToString()); }
  void DidDeselectRow(TableView&, IndexPath p) override { log.push_back("deselect " + p.ToString()); }
  void DidEndDecelerating(ScrollView& s) override { log.push_back("rest " + FormatNumber(s.content_offset().y)); }
  void DidEndScrollingAnimation(ScrollView& s) override {
    log.push_back("animated to " + FormatNumber(s.content_offset().y));
  }

  std::shared_ptr<TableView> table;
  std::shared_ptr<RefreshControl> refresh;
  std::vector<std::string> log;
  int rows = 20;
  int cells_asked = 0;
  std::string status = "Online";
};

TEST(Tables, SectionsCellsAndNibOutlets) {
  RegisterAboutCellNib();
  Driver d;
  auto screen = std::make_shared<ListScreen>();
  d.SetRoot(screen);
  TableView& t = *screen->table;

  // Geometry: a titled grouped header, 44-point rows, a plain header and
  // 60-point rows in section 1.
  EXPECT_EQ(t.NumberOfSections(), 2);
  EXPECT_EQ(t.RectForRow({0, 0}), Rect(0, 38, 320, 44));
  EXPECT_EQ(t.RectForRow({1, 0}), Rect(0, 38 + 88 + 10 + 10, 320, 60));
  EXPECT_EQ(t.content_size().height, 38 + 88 + 10 + 10 + 20 * 60 + 10);
  EXPECT_EQ(t.HeaderViewForSection(0)->DisplayText(), "Devices");

  // The cells made in code show their parts; the nib cells come back with
  // their outlets connected, awoken once and configured through them.
  EXPECT_EQ(t.CellForRow({0, 0})->DisplayText(), "Add device");
  EXPECT_EQ(t.CellForRow({0, 1})->DisplayText(), "Camera | Online");
  auto* nib_cell = dynamic_cast<AboutCell*>(t.CellForRow({1, 2}));
  ASSERT_NE(nib_cell, nullptr);
  EXPECT_EQ(nib_cell->reuse_identifier(), "AboutCell");
  EXPECT_EQ(nib_cell->awoken, 1);
  EXPECT_TRUE(nib_cell->lblMsg->adjusts_font_size_to_fit_width());
  EXPECT_EQ(nib_cell->lblMsg->text(), "Item 2");
  EXPECT_EQ(d.FindAll("TableViewCell/@lblMsg").size(), 6u);
  EXPECT_EQ(d.Find("@lblMsg[Item 2]"), nib_cell->lblMsg.get());
  EXPECT_THAT(d.Dump(), ::testing::HasSubstr("@lblMsg \"Item 2\""));
  EXPECT_THAT(d.Dump(), ::testing::HasSubstr("\"Camera | Online\" (0,82,320,44) row=0.1 bg=#FFFFFF checkmark"));
  EXPECT_THAT(d.Dump(), ::testing::HasSubstr("\"Add device\" (0,38,320,44) row=0.0 bg=#FFFFFF disclosure"));

  // Only the rows on show have cells: 504 points hold section 0 and six
  // nib rows; scrolling away sends cells back to their pool for reuse.
  EXPECT_EQ(t.VisibleCells().size(), 2u + 6u);
  EXPECT_EQ(t.CellForRow({1, 10}), nullptr);
  t.SetContentOffset({0, 600});
  d.RunUntilIdle();
  auto* reused = dynamic_cast<AboutCell*>(t.CellForRow({1, 10}));
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(reused->lblMsg->text(), "Item 10");
  EXPECT_EQ(reused->awoken, 1);
  EXPECT_GE(reused->reused, 1);
  EXPECT_EQ(t.CellForRow({0, 0}), nullptr);
  // A class registered for an identifier makes cells too; an identifier
  // with nothing registered gives none.
  t.RegisterClass<TableViewCell>("Other");
  EXPECT_NE(t.DequeueReusableCell("Other", {0, 0}), nullptr);
  EXPECT_EQ(t.DequeueReusableCell("Missing", {0, 0}), nullptr);
}

TEST(Tables, SelectionReloadAndEditing) {
  RegisterAboutCellNib();
  Driver d;
  auto screen = std::make_shared<ListScreen>();
  d.SetRoot(screen);
  TableView& t = *screen->table;
  auto& log = screen->log;

  // A tap selects; tapping another row deselects the first (one at a time).
  d.SelectRow(t, 0, 1);
  d.SelectRow(t, 1, 3);
  EXPECT_THAT(log, ElementsAre("select 0.1", "deselect 0.1", "select 1.3"));
  EXPECT_EQ(t.IndexPathForSelectedRow(), (IndexPath{1, 3}));
  EXPECT_TRUE(t.CellForRow({1, 3})->selected());
  // Selecting a row far down scrolls it into view first.
  log.clear();
  d.SelectRow(t, 1, 19);
  EXPECT_THAT(log, ElementsAre("deselect 1.3", "select 1.19"));
  EXPECT_EQ(t.content_offset().y, t.RectForRow({1, 19}).MaxY() - t.bounds().height());
  // Code deselects without telling the delegate.
  t.DeselectRow({1, 19}, true);
  EXPECT_FALSE(t.CellForRow({1, 19})->selected());
  EXPECT_EQ(log.size(), 2u);

  // Reloading one section asks only for that section's cells again;
  // reloading everything re-reads the counts and drops the selection.
  t.ScrollToRow({0, 0}, TableViewScrollPosition::kTop, false);
  d.RunUntilIdle();
  screen->status = "Offline";
  const int asked = screen->cells_asked;
  t.ReloadSections({0});
  d.RunUntilIdle();
  EXPECT_EQ(screen->cells_asked - asked, 2);
  EXPECT_EQ(t.CellForRow({0, 1})->DisplayText(), "Camera | Offline");
  t.SelectRow({1, 0}, false, TableViewScrollPosition::kNone);
  screen->rows = 3;
  t.ReloadData();
  EXPECT_EQ(t.NumberOfRows(1), 3);
  EXPECT_FALSE(t.IndexPathForSelectedRow());
  EXPECT_EQ(t.content_size().height, 38 + 88 + 10 + 10 + 3 * 60 + 10);

  // Edit mode with multiple selection: taps tick and untick rows.
  log.clear();
  t.SetAllowsMultipleSelectionDuringEditing(true);
  t.SetEditing(true);
  d.SelectRow(t, 1, 0);
  d.SelectRow(t, 1, 2);
  d.SelectRow(t, 1, 0);
  EXPECT_THAT(log, ElementsAre("select 1.0", "select 1.2", "deselect 1.0"));
  EXPECT_THAT(t.IndexPathsForSelectedRows(), ElementsAre(IndexPath{1, 2}));
  EXPECT_TRUE(t.CellForRow({1, 2})->editing());
  t.SetEditing(false);
  EXPECT_TRUE(t.IndexPathsForSelectedRows().empty());
  EXPECT_FALSE(t.CellForRow({1, 2})->editing());
}

TEST(Tables, ScrollingDeceleratesAndPullRefreshes) {
  RegisterAboutCellNib();
  Driver d;
  auto screen = std::make_shared<ListScreen>();
  d.SetRoot(screen);
  TableView& t = *screen->table;
  auto& log = screen->log;

  // A slow drag moves the content with the finger and rests at once.
  d.ScrollBy(t, 0, -100);
  EXPECT_EQ(t.content_offset().y, 100);
  EXPECT_TRUE(log.empty());

  // A flick goes on by itself and reports where it came to rest.
  d.Drag({160, 400}, {160, 200}, Seconds(0.2), 10);
  EXPECT_TRUE(t.decelerating());
  const double released = t.content_offset().y;
  d.FinishAnimations();
  EXPECT_FALSE(t.decelerating());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_GT(t.content_offset().y, released + 100);
  EXPECT_EQ(log[0], "rest " + FormatNumber(t.content_offset().y));

  // Animated scrolling ends with the scrolling-animation call.
  log.clear();
  t.ScrollToRow({0, 0}, TableViewScrollPosition::kTop, true);
  d.FinishAnimations();
  t.SetContentOffset({0, 0}, true);
  d.FinishAnimations();
  EXPECT_THAT(log, ElementsAre("animated to 38", "animated to 0"));

  // Pulling down past the trigger starts refreshing once; the content
  // rests below the control until the refresh ends.
  log.clear();
  d.PullToRefresh(t);
  d.FinishAnimations();
  EXPECT_THAT(log, ElementsAre("refresh", "rest -60"));
  EXPECT_TRUE(screen->refresh->refreshing());
  EXPECT_EQ(t.content_offset().y, -60);
  screen->refresh->EndRefreshing();
  d.FinishAnimations();
  EXPECT_EQ(t.content_offset().y, 0);
  // A short pull only bounces back.
  log.clear();
  d.Drag({160, 100}, {160, 160}, Seconds(0.6), 6);
  d.FinishAnimations();
  EXPECT_THAT(log, ElementsAre("rest 0"));
  EXPECT_FALSE(screen->refresh->refreshing());
}

TEST(ScrollViews, PagingSnapsToPages) {
  Driver d;
  auto pages = std::make_shared<ScrollView>(Rect(0, 0, 320, 200));
  pages->SetContentSize({960, 200});
  pages->SetPagingEnabled(true);
  d.window().AddSubview(pages);
  struct Recorder : ScrollViewDelegate {
    std::vector<double> rests;
    int scrolls = 0;
    void DidScroll(ScrollView&) override { ++scrolls; }
    void DidEndDecelerating(ScrollView& s) override { rests.push_back(s.content_offset().x); }
  } recorder;
  pages->SetDelegate(&recorder);

  // A quick stroke to the left turns one page; a slow short one goes back.
  d.Drag({200, 100}, {140, 100}, Seconds(0.1), 4);
  d.FinishAnimations();
  d.ScrollBy(*pages, -100, 0);
  d.FinishAnimations();
  d.ScrollBy(*pages, -200, 0);
  d.FinishAnimations();
  EXPECT_THAT(recorder.rests, ElementsAre(320, 320, 640));
  EXPECT_GT(recorder.scrolls, 10);
  // Content that fits does not scroll sideways.
  pages->SetContentSize({320, 200});
  pages->SetContentOffset({});
  d.ScrollBy(*pages, -100, 0);
  EXPECT_EQ(pages->content_offset(), (Point{0, 0}));
}

}  // namespace
