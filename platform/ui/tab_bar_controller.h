// Tabs: one screen of several on show at a time, picked with the tab bar
// along the bottom (which the app may hide and replace by its own).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/tab_bar.h"
#include "platform/ui/view_controller.h"

namespace qvt::ui {

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  // Asked when the user taps a tab (not when code selects one).
  virtual bool ShouldSelectViewController(TabBarController& /*tabs*/, ViewController& /*vc*/) { return true; }
  virtual void DidSelectViewController(TabBarController& /*tabs*/, ViewController& /*vc*/) {}
};

class TabBarController : public ViewController, public TabBarDelegate {
 public:
  static constexpr int kNoTab = -1;

  TabBarController();
  ~TabBarController() override;

  const std::vector<std::shared_ptr<ViewController>>& view_controllers() const { return tabs_; }
  // Keeps the selected screen when it is still there, else selects the first.
  void SetViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
  int selected_index() const { return selected_; }
  // As code selects: no delegate call. An index out of range is ignored.
  void SetSelectedIndex(int index);
  ViewController* selected_view_controller() const;
  void SetSelectedViewController(const ViewController* vc);

  TabBar& tab_bar() { return *tab_bar_; }
  void SetDelegate(TabBarControllerDelegate* d) { delegate_ = d; }

  void DidSelectItem(TabBar& bar, TabBarItem& item) override;

 protected:
  void LoadView() override;
  void ViewWillLayoutSubviews() override;

 private:
  void Show(ViewController* old_selected);
  void SyncBar();

  std::shared_ptr<TabBar> tab_bar_;
  std::vector<std::shared_ptr<ViewController>> tabs_;
  int selected_ = kNoTab;
  WeakRef<TabBarControllerDelegate> delegate_;
};

}  // namespace qvt::ui
