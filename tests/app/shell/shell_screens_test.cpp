// The base screen's bar, the tab bar with its own items, the screens by
// role and the shared cells, through ui::Driver on a manual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/my_tab_bar_view_controller.h"
#include "app/shell/placeholder_controller.h"
#include "app/shell/qvt_base_nav_controller.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "app/shell/shared_cells.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt;
using namespace qvt::ui;

// A pushed screen that follows the bar convention.
class PushedScreen : public QVTViewController {
 public:
  void ViewDidLoad() override {
    QVTViewController::ViewDidLoad();
    view()->SetBackgroundColor(Color::White());
    ShowBar("loc_Help");
  }
};

// A tab that can push a screen.
class TabScreen : public QVTViewController {
 public:
  explicit TabScreen(std::string key) : key_(std::move(key)) {}
  void ViewDidLoad() override {
    QVTViewController::ViewDidLoad();
    ShowTitleOnlyBar(key_);
  }
  std::string key_;
};

// The tabs are set before the navigation controller wraps them, and the navigation controller
// becomes the driver's root, so it is the view the driver inspects.
struct Tabs {
  std::shared_ptr<MyTabBarViewController> tabs = std::make_shared<MyTabBarViewController>();
  std::shared_ptr<TabScreen> first = std::make_shared<TabScreen>("loc_DeviceList");
  std::shared_ptr<TabScreen> second = std::make_shared<TabScreen>("loc_MyNews");
  std::shared_ptr<TabScreen> third = std::make_shared<TabScreen>("loc_About");
  std::shared_ptr<QVTBaseNavController> nav;

  explicit Tabs(Driver& d) {
    tabs->SetViewControllers({first, second, third});
    nav = std::make_shared<QVTBaseNavController>(tabs);
    d.SetRoot(nav);
  }
};

// Versions are compared as numbers, not as text: "10.3" gets the 64-point bar, though as text it
// sorts before "7.0".
TEST(BaseScreenTest, TheBarIs64PointsHighFromVersion7And44AtY20Before) {
  struct Case {
    const char* version;
    Rect bar;
  };
  for (const Case& c : {Case{"7.0", Rect(0, 0, 320, 64)}, Case{"10.3", Rect(0, 0, 320, 64)},
                        Case{"6.1.3", Rect(0, 20, 320, 44)}}) {
    Driver d;
    // The device version is shared by all tests, so it is set for each case and set back to "10.3"
    // after the loop.
    Device::Current().SetSystemVersion(c.version);
    auto screen = std::make_shared<PushedScreen>();
    d.SetRoot(screen);
    const Rect bar = screen->navBar()->frame();
    EXPECT_EQ(bar.origin.x, c.bar.origin.x) << c.version;
    EXPECT_EQ(bar.origin.y, c.bar.origin.y) << c.version;
    EXPECT_EQ(bar.size.width, c.bar.size.width) << c.version;
    EXPECT_EQ(bar.size.height, c.bar.size.height) << c.version;
    EXPECT_EQ(screen->navBar()->background_image().name(), "index_top_bg");
    EXPECT_EQ(Application::Shared().status_bar_style(), StatusBarStyle::kLightContent);
  }
  Device::Current().SetSystemVersion("10.3");
}

TEST(BaseScreenTest, TheBackItemPopsTheScreenAndTheBarKeepsItsItems) {
  Driver d;
  Tabs t(d);
  auto pushed = std::make_shared<PushedScreen>();
  t.nav->PushViewController(pushed, false);
  d.RunUntilIdle();
  // The title item: a white, bold, centred 120 x 30 label.
  auto& title = d.Get<Label>("<PushedScreen>/NavigationBar/Label[loc_Help]");
  EXPECT_EQ(title.text_color(), Color::White());
  EXPECT_TRUE(title.font().bold);
  EXPECT_EQ(title.font().size, 20);
  EXPECT_EQ(title.text_alignment(), TextAlignment::kCenter);
  EXPECT_EQ(title.bounds().size.width, 120);
  // The pushed bar holds two items, which the pop below must leave unchanged.
  ASSERT_EQ(pushed->navBar()->items().size(), 2u);
  // The back item in the bar's white tint.
  Button* back = pushed->navBar()->back_button();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->title_label().text_color(), Color::White());
  EXPECT_EQ(back->current_title(), "Back");

  // PressBack animates the pop, so the animations are finished before the top screen is checked.
  d.PressBack();
  d.FinishAnimations();
  EXPECT_EQ(t.nav->top_view_controller(), t.tabs.get());
  EXPECT_EQ(pushed->navBar()->items().size(), 2u) << "the bar itself never pops";
}

TEST(TabBarTest, ItemsSitAtTheirMarginsOnEveryWidth) {
  struct Case {
    double width;
    double x[3];
  };
  // Items are 95 points wide, and the spacing grows with the screen: each item sits 105 points
  // past the one before at 320, 125 at 375 and 137 at 414.
  for (const Case& c : {Case{320, {5, 110, 215}}, Case{375, {15, 140, 265}}, Case{414, {21, 158, 295}}}) {
    Driver d({c.width, 568});
    Tabs t(d);
    for (int i = 0; i < 3; ++i) {
      QVTItemView* item = t.tabs->ItemAt(i);
      ASSERT_NE(item, nullptr);
      EXPECT_DOUBLE_EQ(item->frame().origin.x, c.x[i]) << "width " << c.width << " item " << i;
      EXPECT_EQ(item->frame().size.width, 95);
      EXPECT_EQ(item->frame().size.height, 45);
    }
    const Rect bar = t.tabs->tabBarBG()->frame();
    // The 49-point custom bar sits at the bottom of the 568-point screen, at y 519.
    EXPECT_EQ(bar.origin.y, 568 - 49);
    EXPECT_EQ(bar.size.height, 49);
    EXPECT_TRUE(t.tabs->tab_bar().hidden()) << "the system tab bar is replaced";
  }
}

// The look of the three items: which shows its selected picture and a green
// title.
std::string Looks(MyTabBarViewController& tabs) {
  // Each item gives 'S' when only its selected picture shows and its title is green, '-' when only
  // the plain picture shows and its title is white, and '?' for any mix, so a half-updated item
  // shows up in the text.
  std::string out;
  for (int i = 0; i < 3; ++i) {
    QVTItemView* item = tabs.ItemAt(i);
    const bool selected = !item->itemSelectedImage()->hidden() && item->itemImage()->hidden() &&
                          item->itemLabel()->text_color() == Color::Green();
    const bool plain = item->itemSelectedImage()->hidden() && !item->itemImage()->hidden() &&
                       item->itemLabel()->text_color() == Color::White();
    out += selected ? 'S' : plain ? '-' : '?';
  }
  return out;
}

TEST(TabBarTest, ATapSelectsItsTabAndRecoloursEveryItem) {
  Driver d;
  Tabs t(d);
  EXPECT_EQ(Looks(*t.tabs), "S--");
  EXPECT_EQ(t.tabs->selected_index(), 0);
  EXPECT_EQ(t.tabs->ItemAt(0)->itemLabel()->text(), "Devices");
  EXPECT_EQ(t.tabs->ItemAt(2)->itemImage()->image().name(), "index_bottom_icon_info_default");
  EXPECT_EQ(t.tabs->ItemAt(2)->itemSelectedImage()->image().name(), "index_bottom_icon_info_over");

  d.Tap("QVTItemView#2");
  EXPECT_EQ(t.tabs->selected_index(), 2);
  EXPECT_EQ(Looks(*t.tabs), "--S");
  EXPECT_TRUE(t.third->IsOnScreen());
  EXPECT_FALSE(t.first->IsOnScreen());
  EXPECT_TRUE(d.Exists("<TabScreen>/NavigationBar/Label[loc_About]"));

  // The selected item again: the same tab, the same look.
  d.Tap("QVTItemView#2");
  EXPECT_EQ(t.tabs->selected_index(), 2);
  EXPECT_EQ(Looks(*t.tabs), "--S");

  d.Tap("QVTItemView#1");
  EXPECT_EQ(Looks(*t.tabs), "-S-");
  EXPECT_TRUE(t.second->IsOnScreen());
}

TEST(TabBarTest, TheNavigationBarIsHiddenAgainAfterAPop) {
  Driver d;
  Tabs t(d);
  // The tab container hides the navigation controller's bar; screens under it draw their own.
  EXPECT_TRUE(t.nav->navigation_bar_hidden());
  // A screen that shows the navigation controller's bar while it is on top.
  class ShowsBar : public PushedScreen {
   public:
    void ViewWillAppear(bool animated) override {
      PushedScreen::ViewWillAppear(animated);
      navigation_controller()->SetNavigationBarHidden(false);
    }
  };
  t.nav->PushViewController(std::make_shared<ShowsBar>(), true);
  d.FinishAnimations();
  EXPECT_FALSE(t.nav->navigation_bar_hidden());
  t.nav->PopViewController(true);
  d.FinishAnimations();
  // The pop hides the bar again, even though the pushed screen showed it and never hid it.
  EXPECT_TRUE(t.nav->navigation_bar_hidden());
}

// An unbuilt role reports that it is not built, and MakeIfBuilt gives null, but Make still returns
// a placeholder. The placeholder keeps the args with the router filled in and can be dismissed
// like the real screen.
TEST(ScreenRouterTest, AnUnbuiltRoleShowsATitledPlaceholderThatLeavesAsItsRoleWould) {
  ScreenRouter router;
  EXPECT_FALSE(router.IsBuilt(ScreenRole::kCameraSettings));
  EXPECT_EQ(router.MakeIfBuilt(ScreenRole::kCameraSettings), nullptr);

  Driver d;
  Tabs t(d);
  ScreenArgs args;
  args.index = 2;
  auto screen = router.Make(ScreenRole::kCameraSettings, args);
  auto* placeholder = dynamic_cast<QVTPlaceholderController*>(screen.get());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->args().index, 2);
  EXPECT_EQ(placeholder->args().router, &router);
  t.nav->PushViewController(screen, false);
  d.RunUntilIdle();
  // The placeholder's title comes from the role, shown here as loc_SetUP, with a separate "not
  // built yet" label in its view.
  EXPECT_TRUE(d.Exists("<QVTPlaceholderController>/NavigationBar/Label[loc_SetUP]"));
  EXPECT_TRUE(d.Exists("<QVTPlaceholderController>/Label[loc_NotBuiltYet]"));
  d.PressBack();
  d.FinishAnimations();
  EXPECT_EQ(t.nav->top_view_controller(), t.tabs.get());

  // An overlay's placeholder asks the app delegate to close it.
  struct Closer : CameraVideoDelegate {
    void RemoveIPCPlayView() override { ++closed; }
    int closed = 0;
  } closer;
  ScreenArgs overlay;
  overlay.delegates.camera_video = &closer;
  auto live = router.Make(ScreenRole::kCameraLiveView, overlay);
  // An overlay role is added to the window as a plain view, not pushed, so Back cannot pop it. The
  // placeholder asks the camera-video delegate to remove the view, once per press.
  d.window().AddSubview(live->view());
  d.RunUntilIdle();
  d.PressBack();
  EXPECT_EQ(closer.closed, 1);
}

TEST(ScreenRouterTest, ARegisteredMakerFillsItsRoleWithTheArgsAndTheRouter) {
  ScreenRouter router;
  ScreenArgs seen;
  // The maker receives a copy of the args with the router pointer set, which the test keeps in
  // seen.
  router.Register(ScreenRole::kAddDevice, [&](const ScreenArgs& args) {
    seen = args;
    return std::make_shared<PushedScreen>();
  });
  ScreenArgs args;
  args.edit = true;
  args.index = 4;
  auto screen = router.Make(ScreenRole::kAddDevice, args);
  EXPECT_NE(dynamic_cast<PushedScreen*>(screen.get()), nullptr);
  EXPECT_TRUE(seen.edit);
  EXPECT_EQ(seen.index, 4);
  EXPECT_EQ(seen.router, &router);
}

TEST(ScreenRouterTest, RolesHaveUniqueNamesAndLiveViewsFollowTheDeviceType) {
  // Every role's name must map back to that role, so two roles cannot share a name.
  for (int i = 0; i < kScreenRoleCount; ++i) {
    const ScreenRoleInfo& info = RoleInfo(static_cast<ScreenRole>(i));
    EXPECT_EQ(RoleNamed(info.name), info.role) << info.name;
  }
  EXPECT_EQ(RoleNamed("no-such-screen"), std::nullopt);
  // Device types 0, 3, 5, 7, 8 and 21 open the camera live view, type 1 opens the WVR one, and 2,
  // 4 and 9 open none.
  for (int type : {0, 3, 5, 7, 8, 21}) EXPECT_EQ(LiveViewRoleFor(type), ScreenRole::kCameraLiveView) << type;
  EXPECT_EQ(LiveViewRoleFor(1), ScreenRole::kWVRLiveView);
  for (int type : {2, 4, 9}) EXPECT_EQ(LiveViewRoleFor(type), std::nullopt) << type;
}

TEST(SharedCellsTest, EachNibConnectsItsOutletsAndKeepsItsControlsAtTheRightEnd) {
  Driver d({375, 667});
  RegisterSharedCellNibs();
  auto about = Nib::Named(QVTAboutCell::kNibName)->InstantiateFirst<QVTAboutCell>();
  ASSERT_TRUE(about && about->imgView && about->lblMsg);
  EXPECT_TRUE(about->lblMsg->adjusts_font_size_to_fit_width());
  EXPECT_EQ(about->lblMsg->outlet_name(), "lblMsg");

  // The add-device cell is loaded through its own FromNib helper rather than Nib::Named.
  auto add = QVTAddDeviceCell::FromNib();
  ASSERT_TRUE(add && add->imgView && add->lblMsg && add->RefreshBtn);

  auto search = Nib::Named(QVTSearchDeviceCell::kNibName)->InstantiateFirst<QVTSearchDeviceCell>();
  ASSERT_TRUE(search && search->DeviceTypeImage && search->DeviceTypeLabel && search->DeviceIDLabel);

  auto sw = Nib::Named(QVTMailSwitchCell::kNibName)->InstantiateFirst<QVTMailSwitchCell>();
  ASSERT_TRUE(sw && sw->MailLabel && sw->MailSwitch);
  EXPECT_TRUE(sw->MailLabel->adjusts_font_size_to_fit_width());
  // On a wider row the switch follows the right end and the text widens.
  sw->SetFrame({0, 0, 375, 50});
  sw->LayoutIfNeeded();
  const Rect content = sw->content_view()->frame();
  EXPECT_DOUBLE_EQ(sw->MailSwitch->frame().MaxX(), content.width() - 15);
  EXPECT_GT(sw->MailLabel->frame().width(), 190);
  EXPECT_LT(sw->MailLabel->frame().MaxX(), sw->MailSwitch->frame().MinX());
}

// The four shared cells in one grouped list, as screens fill them.
class CellsScreen : public QVTViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  void ViewDidLoad() override {
    QVTViewController::ViewDidLoad();
    view()->SetBackgroundColor(Color::White());
    ShowBar("loc_SetUP");
    // The shared nibs must be registered before Nib::Named can find them for the table.
    RegisterSharedCellNibs();
    table_ = std::make_shared<TableView>(Rect(0, 64, view()->bounds().width(), view()->bounds().height() - 64),
                                         TableViewStyle::kGrouped);
    // Each nib is registered under its own name as its reuse identifier, which is the name
    // CellForRow dequeues by.
    for (const char* nib : {QVTAboutCell::kNibName, QVTAddDeviceCell::kNibName, QVTSearchDeviceCell::kNibName,
                            QVTMailSwitchCell::kNibName}) {
      table_->RegisterNib(Nib::Named(nib), nib);
    }
    table_->SetRowHeight(60);
    table_->SetDataSource(this);
    table_->SetDelegate(this);
    view()->AddSubview(table_);
  }
  // Four sections of one row each give one section per cell type, chosen by section number in
  // CellForRow.
  int NumberOfSections(TableView&) override { return 4; }
  int NumberOfRows(TableView&, int) override { return 1; }
  std::shared_ptr<TableViewCell> CellForRow(TableView& table, IndexPath path) override {
    switch (path.section) {
      case 0: {
        // The cast depends on the cell registered under that identifier; any mismatch would give a
        // null cell.
        auto cell = std::dynamic_pointer_cast<QVTAboutCell>(table.DequeueReusableCell(QVTAboutCell::kNibName, path));
        cell->imgView->SetImageNamed("info_systemset");
        cell->lblMsg->SetText(Localized("loc_SystemSet"));
        cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
        return cell;
      }
      case 1: {
        auto cell =
            std::dynamic_pointer_cast<QVTAddDeviceCell>(table.DequeueReusableCell(QVTAddDeviceCell::kNibName, path));
        cell->imgView->SetImageNamed("index_noicon");
        cell->lblMsg->SetText(Localized("loc_AddDevice"));
        return cell;
      }
      case 2: {
        auto cell = std::dynamic_pointer_cast<QVTSearchDeviceCell>(
            table.DequeueReusableCell(QVTSearchDeviceCell::kNibName, path));
        cell->DeviceTypeImage->SetImageNamed("index_noicon");
        cell->DeviceTypeLabel->SetText("Front door");
        cell->DeviceIDLabel->SetText("TSTA-000001-QVTDC");
        return cell;
      }
      // default covers section 3, the last of the four, with the mail switch cell.
      default: {
        auto cell =
            std::dynamic_pointer_cast<QVTMailSwitchCell>(table.DequeueReusableCell(QVTMailSwitchCell::kNibName, path));
        cell->MailLabel->SetText(Localized("loc_WhetherPlaySound"));
        cell->MailSwitch->SetOn(true);
        return cell;
      }
    }
  }

 private:
  std::shared_ptr<TableView> table_;
};

TEST(SharedCellsTest, TheFourCellsInAListSaveAPicture) {
  Driver d;
  d.SetRoot(std::make_shared<CellsScreen>());
  // The "@name" paths find each cell's outlets by name, which shows the nibs connected them inside
  // a live table.
  EXPECT_TRUE(d.Exists("QVTAboutCell/@lblMsg"));
  EXPECT_TRUE(d.Exists("QVTAddDeviceCell/@RefreshBtn"));
  EXPECT_TRUE(d.Exists("QVTSearchDeviceCell/@DeviceIDLabel"));
  EXPECT_TRUE(d.Get<Switch>("QVTMailSwitchCell/@MailSwitch").on());
  // This folder, pictures/shell, is separate from the pictures/app/shell folder the scene-mode
  // pictures use.
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "shell";
  std::filesystem::create_directories(dir);
  d.SavePicture(dir / "shared_cells.png");
  EXPECT_TRUE(std::filesystem::exists(dir / "shared_cells.png"));
}

}  // namespace
