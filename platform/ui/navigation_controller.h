// The navigation stack: the top screen's view fills the controller's view
// under the controller's own navigation bar (which the app may hide).
// Screens that leave the stack are released at the main loop's next pass,
// so a screen may pop itself from inside one of its own calls.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/view_controller.h"

namespace qvt::ui {

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void WillShowViewController(NavigationController& /*nav*/, ViewController& /*vc*/, bool /*animated*/) {}
  virtual void DidShowViewController(NavigationController& /*nav*/, ViewController& /*vc*/, bool /*animated*/) {}
};

class NavigationController : public ViewController, public NavigationBarDelegate {
 public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  const std::vector<std::shared_ptr<ViewController>>& view_controllers() const { return stack_; }
  ViewController* top_view_controller() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  // The top screen, or what it presents.
  ViewController* visible_view_controller() const;

  void PushViewController(std::shared_ptr<ViewController> vc, bool animated);
  // The popped screen, or null when only the root is left.
  std::shared_ptr<ViewController> PopViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> PopToRootViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> PopToViewController(const ViewController* vc, bool animated);
  void SetViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
  // Takes `vc` off the stack: popped (animated as asked) when it is on top,
  // else taken out from under the top without a transition.
  void RemoveViewController(const ViewController* vc, bool animated);

  NavigationBar& navigation_bar() { return *bar_; }
  bool navigation_bar_hidden() const { return bar_hidden_; }
  void SetNavigationBarHidden(bool hidden, bool animated = false);
  void SetDelegate(NavigationControllerDelegate* d) { delegate_ = d; }

  // The back button of the controller's own bar pops the top screen.
  bool ShouldPopItem(NavigationBar& bar, NavigationItem& item) override;

 protected:
  void LoadView() override;
  void ViewWillLayoutSubviews() override;

 private:
  // Shows the new top screen after the stack changed from `old_stack`.
  void Transition(const std::vector<std::shared_ptr<ViewController>>& old_stack, bool animated);

  std::shared_ptr<NavigationBar> bar_;
  bool bar_hidden_ = false;
  std::vector<std::shared_ptr<ViewController>> stack_;
  WeakRef<NavigationControllerDelegate> delegate_;
};

}  // namespace qvt::ui
