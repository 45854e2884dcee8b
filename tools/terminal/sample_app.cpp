/*
 * Builds a two-screen sample app on the interface layer. HomeScreen lays out a greeting label, a
 * name field, three buttons and a grouped table, and serves as the table's data source and
 * delegate and as the delegate of the alert and the field. The greeting label is the state they
 * share: Greet, the alert's OK button and the table's Help row all rewrite it. The Watch button
 * and the camera rows push a LiveScreen onto the navigation stack. LiveScreen draws a synthetic
 * picture on a 100 ms timer and hands it to a VideoView.
 */
#include "tools/terminal/sample_app.h"

#include <cmath>

namespace qvt::terminal {

using namespace qvt::ui;

namespace {

// Video that moves: a bar sweeping over a gradient, one picture every
// 100 ms on the main loop.
class LiveScreen : public ViewController {
 public:
  explicit LiveScreen(std::string name) : name_(std::move(name)) { SetTitle(name_); }

  void ViewDidLoad() override {
    view()->SetBackgroundColor(Color::Black());
    video_ = std::make_shared<VideoView>(Rect(0, 64, 320, 240));
    view()->AddSubview(video_);
    auto label = std::make_shared<Label>(Rect(10, 320, 300, 30), name_ + " live");
    label->SetTextColor(Color::White());
    view()->AddSubview(label);
    // The capture of `this` ties the timer's callback to this screen.
    ScheduleTimer(std::chrono::milliseconds(100), true, [this] { Draw(); });
    // Drawing once here shows a picture at once instead of leaving the view blank for the first
    // 100 ms.
    Draw();
  }

 private:
  void Draw() {
    qvt::Image picture{160, 120, PixelFormat::kRgb, std::vector<uint8_t>(160 * 120 * 3)};
    // The bar moves 4 pixels a picture and wraps every 40 pictures, which is 4 seconds at 100 ms.
    // For example, frame 45 gives 180 % 160 = 20.
    const int bar = static_cast<int>(frame_++ * 4 % 160);
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        uint8_t* p = &picture.pixels[static_cast<size_t>((y * 160 + x) * 3)];
        // The bar covers the 7 columns from bar-3 to bar+3, clipped at the picture's edges.
        const bool on_bar = std::abs(x - bar) < 4;
        // Red rises across x from 0 to 253 (159*255/160), and green rises down y from 0 to 252.
        // Blue stays at 96 off the bar, and the bar itself is white.
        p[0] = on_bar ? 255 : static_cast<uint8_t>(x * 255 / 160);
        p[1] = on_bar ? 255 : static_cast<uint8_t>(y * 255 / 120);
        p[2] = on_bar ? 255 : 96;
      }
    }
    video_->SetPicture(std::move(picture));
  }

  std::string name_;
  std::shared_ptr<VideoView> video_;
  int64_t frame_ = 0;
};

class HomeScreen : public ViewController, public TableViewDataSource, public TableViewDelegate,
                   public AlertViewDelegate, public TextFieldDelegate {
 public:
  HomeScreen() { SetTitle("Sample"); }

  void ViewDidLoad() override {
    view()->SetBackgroundColor(Color::White());
    greeting_ = std::make_shared<Label>(Rect(10, 70, 300, 24), "Type a name and press Greet");
    view()->AddSubview(greeting_);
    name_ = std::make_shared<TextField>(Rect(10, 100, 200, 30));
    name_->SetPlaceholder("Name");
    name_->SetDelegate(this);
    view()->AddSubview(name_);
    auto greet = std::make_shared<Button>(ButtonType::kSystem, Rect(220, 100, 90, 30));
    greet->SetTitle("Greet");
    greet->AddTarget(this, ControlEvent::kTouchUpInside, [this] { Greet(); });
    view()->AddSubview(greet);
    auto clear = std::make_shared<Button>(ButtonType::kSystem, Rect(10, 136, 140, 30));
    clear->SetTitle("Delete all");
    clear->AddTarget(this, ControlEvent::kTouchUpInside, [this] {
      auto alert = std::make_shared<AlertView>("Delete all?", "The greeting goes.", this, "Cancel",
                                               std::vector<std::string>{"OK"});
      alert->Show();
    });
    view()->AddSubview(clear);
    auto watch = std::make_shared<Button>(ButtonType::kSystem, Rect(220, 136, 90, 30));
    watch->SetTitle("Watch");
    watch->AddTarget(this, ControlEvent::kTouchUpInside, [this] {
      navigation_controller()->PushViewController(std::make_shared<LiveScreen>("Camera 1"), true);
    });
    view()->AddSubview(watch);
    // The table fills the rest of the screen below the buttons, from y 172 to 568.
    table_ = std::make_shared<TableView>(Rect(0, 172, 320, 396), TableViewStyle::kGrouped);
    table_->SetDataSource(this);
    table_->SetDelegate(this);
    view()->AddSubview(table_);
  }

  int NumberOfSections(TableView&) override { return 2; }
  int NumberOfRows(TableView&, int section) override { return section == 0 ? 2 : 1; }
  std::string TitleForHeader(TableView&, int section) override { return section == 0 ? "Cameras" : "Help"; }
  std::shared_ptr<TableViewCell> CellForRow(TableView& t, IndexPath p) override {
    // A reused "Row" cell keeps its old texts, so every branch below sets both labels, including
    // the empty detail for About.
    auto cell = t.DequeueReusableCell("Row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, "Row");
    if (p.section == 0) {
      cell->text_label().SetText("Camera " + std::to_string(p.row + 1));
      cell->detail_text_label().SetText(p.row == 0 ? "Online" : "Offline");
    } else {
      cell->text_label().SetText("About");
      cell->detail_text_label().SetText("");
    }
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    return cell;
  }
  void DidSelectRow(TableView& t, IndexPath p) override {
    t.DeselectRow(p, true);
    if (p.section == 0) {
      // The pushed screen's name matches the row's own text, "Camera 1" or "Camera 2".
      navigation_controller()->PushViewController(std::make_shared<LiveScreen>("Camera " + std::to_string(p.row + 1)),
                                                  true);
    } else {
      greeting_->SetText("A sample app for the terminal front end");
    }
  }
  void ClickedButtonAtIndex(AlertView&, int index) override {
    // Any index other than 1 leaves the greeting as it is.
    if (index == 1) greeting_->SetText("Deleted");
  }
  // This resigns the field first so that editing ends before the greeting changes. Returning true
  // accepts the return key.
  bool ShouldReturn(TextField& field) override {
    field.ResignFirstResponder();
    Greet();
    return true;
  }

 private:
  void Greet() { greeting_->SetText(name_->text().empty() ? "Nobody to greet" : "Hello, " + name_->text()); }

  std::shared_ptr<Label> greeting_;
  std::shared_ptr<TextField> name_;
  std::shared_ptr<TableView> table_;
};

}  // namespace

std::shared_ptr<ViewController> MakeSampleApp() {
  // HomeScreen's navigation_controller() comes from being the root of this stack, and the Watch
  // button and the camera rows push onto that stack.
  return std::make_shared<NavigationController>(std::make_shared<HomeScreen>());
}

}  // namespace qvt::terminal
