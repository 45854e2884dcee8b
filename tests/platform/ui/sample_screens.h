// Screens built the way the app's screens are: a bar of their own with a
// back item and a title label, the screen as the bar's delegate popping
// itself off the navigation stack.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace sample {

using namespace qvt::ui;

// A log of lifecycle calls shared by the screens of a test.
using Log = std::vector<std::string>;

class BarScreen : public ViewController, public NavigationBarDelegate {
 public:
  BarScreen(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  ~BarScreen() override {
    if (log_) log_->push_back(name_ + " gone");
  }

  void ViewDidLoad() override {
    ViewController::ViewDidLoad();
    view()->SetBackgroundColor(Color::White());
    bar_ = std::make_shared<NavigationBar>(Rect(0, 0, view()->bounds().width(), 64));
    bar_->SetBackgroundImage(Image::Named("index_top_bg"));
    bar_->SetTintColor(Color::White());
    bar_->SetDelegate(this);
    auto title = std::make_shared<Label>(Rect(0, 0, 120, 30), name_);
    title->SetFont(Font::BoldSystem(20));
    title->SetTextColor(Color::White());
    title->SetTextAlignment(TextAlignment::kCenter);
    auto item = std::make_shared<NavigationItem>();
    item->SetTitleView(title);
    bar_->SetItems({std::make_shared<NavigationItem>(Localized("loc_Back")), item});
    view()->AddSubview(bar_);
    Note("load");
  }
  void ViewWillAppear(bool) override { Note("will appear"); }
  void ViewDidAppear(bool) override { Note("did appear"); }
  void ViewWillDisappear(bool) override { Note("will disappear"); }
  void ViewDidDisappear(bool) override { Note("did disappear"); }

  // The back item: the screen leaves by itself and the bar keeps its item,
  // unless the screen vetoes leaving.
  bool ShouldPopItem(NavigationBar&, NavigationItem&) override {
    Note("back");
    if (veto_back) return false;
    if (NavigationController* nav = navigation_controller()) nav->PopViewController(true);
    return false;
  }

  const std::string& name() const { return name_; }
  NavigationBar& bar() { return *bar_; }
  bool veto_back = false;

 protected:
  void Note(const std::string& what) {
    if (log_) log_->push_back(name_ + " " + what);
  }

 private:
  std::string name_;
  Log* log_;
  std::shared_ptr<NavigationBar> bar_;
};

}  // namespace sample
