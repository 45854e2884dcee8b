/*
 * Builds the scene-mode screen: the constructor sets only the tab item, ViewDidLoad adds the bar
 * with its title and manage button plus a grouped table with one default-mode row from the shared
 * nib, and each ViewWillAppear lays a prompt over the view for a timer to take down. The
 * controller is the table's data source and its delegate. Prompts are found again only by their
 * tag, so hidenUI removes all of them at once.
 */
#include "app/shell/scene_mode_view_controller.h"

#include "app/shell/shared_cells.h"
#include "app/shell/theme.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/tab_bar.h"

namespace qvt {

using namespace qvt::ui;

namespace {
constexpr const char* kCellIdentifier = "ModeCell";
}  // namespace

// Only the tab item is set here. The views wait for ViewDidLoad, so until then the view accessors
// return null.
QVTSceneModeViewController::QVTSceneModeViewController(const ui::Screen& screen) : screen_(screen) {
  TabBarItem& item = tab_bar_item();
  item.SetImage(ui::Image::Named("index_bottom_icon_model_default"));
  item.SetSelectedImage(ui::Image::Named("index_bottom_icon_model_over"));
  item.SetTitle(Localized("loc_SceneMode"));
}

void QVTSceneModeViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  createUI();
}

void QVTSceneModeViewController::createUI() {
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  auto item = std::make_shared<NavigationItem>();
  lbTitle_ = MakeTitleLabel(Localized("loc_SceneMode"), {100, 30, 20});
  item->SetTitleView(lbTitle_);
  btnManage_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 60, 40));
  btnManage_->SetTitle(Localized("loc_Manage"));
  btnManage_->SetTitleColor(Color::Gray());
  btnManage_->title_label().SetFont(Font::System(kSmallFontSize));
  btnManage_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnManageClick(); });
  auto manage = std::make_shared<BarButtonItem>();
  manage->SetCustomView(btnManage_);
  item->SetRightBarButtonItem(manage);
  navBar()->SetItems({item});

  const Rect b = root.bounds();
  // The table starts kBarHeight points down, below the bar, and takes the rest of the view's
  // height.
  SceneModeTab_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                              TableViewStyle::kGrouped);
  // Makes sure the recipes are registered before the nib is taken by name; after the first call
  // this does nothing.
  RegisterSharedCellNibs();
  SceneModeTab_->RegisterNib(Nib::Named(QVTSceneModeCell::kNibName), kCellIdentifier);
  SceneModeTab_->SetDataSource(this);
  SceneModeTab_->SetDelegate(this);
  root.AddSubview(SceneModeTab_);
}

void QVTSceneModeViewController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  PromptDialogBox();
}

void QVTSceneModeViewController::PromptDialogBox() {
  View& root = *view();
  const Rect b = root.bounds();
  // Only a screen exactly 320 points wide counts as narrow. Any other width keeps the pictures at
  // their own sizes.
  const bool narrow = screen_.bounds().width() == 320;

  auto box = std::make_shared<View>(b);
  box->SetTag(kPromptTag);
  box->SetBackgroundColor(Color::Clear());
  root.AddSubview(box);

  const ui::Image bar_picture = ui::Image::Named("model_barbg");
  Size bar_size = bar_picture.size();
  // On a narrow screen a 300 by 60 bar picture becomes 240 by 42; the tick below shrinks to 70%
  // both ways.
  if (narrow) bar_size = {bar_size.width * 0.8, bar_size.height * 0.7};
  auto bar = std::make_shared<ImageView>(bar_picture);
  bar->SetBounds({{0, 0}, bar_size});
  bar->SetCenter(b.Center());
  box->AddSubview(bar);

  const ui::Image ok_picture = ui::Image::Named("model_ok");
  Size ok_size = ok_picture.size();
  if (narrow) ok_size = {ok_size.width * 0.7, ok_size.height * 0.7};
  auto ok = std::make_shared<ImageView>(ok_picture);
  ok->SetBounds({{0, 0}, ok_size});
  ok->SetCenter({40, bar_size.height / 2});
  bar->AddSubview(ok);

  // The label is 70% of the bar's width and centred 30 points right of the bar's middle, which
  // keeps it clear of the tick at x 40. A 240-point bar gives a label 168 points wide centred at
  // 150, so it spans 66 to 234.
  PromptLabel_ = std::make_shared<Label>(Rect(0, 0, bar_size.width * 0.7, bar_size.height), Localized("loc_PromptText"));
  PromptLabel_->SetBackgroundColor(Color::Clear());
  PromptLabel_->SetFont(Font::BoldSystem(kBodyFontSize));
  PromptLabel_->SetTextAlignment(TextAlignment::kCenter);
  PromptLabel_->SetNumberOfLines(0);
  PromptLabel_->SetCenter({bar_size.width / 2 + 30, bar_size.height / 2});
  bar->AddSubview(PromptLabel_);

  // One timer per prompt; the first takes every prompt away.
  PerformAfter(kPromptTime, [this] { hidenUI(); });
}

void QVTSceneModeViewController::hidenUI() {
  // The timer may fire when the view is not loaded; then there is nothing to remove.
  View* root = view_if_loaded();
  if (!root) return;
  // The list is copied, so removing views from the root does not disturb the loop.
  const auto subviews = root->subviews();
  for (const auto& v : subviews) {
    if (v->tag() == kPromptTag) v->RemoveFromSuperview();
  }
}

int QVTSceneModeViewController::NumberOfRows(TableView& /*table*/, int /*section*/) { return 1; }

std::shared_ptr<TableViewCell> QVTSceneModeViewController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTSceneModeCell>(table.DequeueReusableCell(kCellIdentifier, path));
  // A dequeued cell that is not a scene-mode cell is replaced by an empty plain cell, so the table
  // still gets a row.
  if (!cell) return std::make_shared<TableViewCell>();
  cell->ModeImage->SetImage(ui::Image::Named("model_default_icon"));
  cell->ModeLabel->SetText(Localized("loc_DefaultMode"));
  return cell;
}

double QVTSceneModeViewController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return 60; }

double QVTSceneModeViewController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 15; }

void QVTSceneModeViewController::DidSelectRow(TableView& table, IndexPath path) { table.DeselectRow(path, true); }

}  // namespace qvt
