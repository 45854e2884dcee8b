// Nibs built in code: a nib is a named recipe that makes the views an
// interface file would hold, connects them to their owner's outlets by
// name and then wakes every view it made (AwakeFromNib), as loading the
// file would. Cells that the screens take from nibs are registered here
// under the nib's name and registered on tables by it.
//
//   class QVTAboutCell : public TableViewCell {
//    public:
//     std::shared_ptr<ImageView> imgView;
//     std::shared_ptr<Label> lblMsg;
//     void AwakeFromNib() override { lblMsg->SetAdjustsFontSizeToFitWidth(true); }
//   };
//   Nib::Register("QVTAboutCell", [](NibBuilder& nib) {
//     auto cell = nib.Root(std::make_shared<QVTAboutCell>(TableViewCellStyle::kDefault, "AboutCell"));
//     nib.Outlet("imgView", cell->imgView, std::make_shared<ImageView>(Rect(15, 15, 30, 30)), cell->content_view());
//     nib.Outlet("lblMsg", cell->lblMsg, std::make_shared<Label>(Rect(60, 15, 200, 30)), cell->content_view());
//   });
//   table->RegisterNib(Nib::Named("QVTAboutCell"), "AboutCell");
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/view.h"

namespace qvt::ui {

class NibBuilder {
 public:
  // A top-level object of the nib (the first is what loading returns).
  template <class T>
  std::shared_ptr<T> Root(std::shared_ptr<T> view) {
    roots_.push_back(view);
    made_.push_back(view.get());
    return view;
  }
  // Makes `view` a subview of `parent` and connects it to `member` under
  // `name`.
  template <class T>
  T& Outlet(std::string name, std::shared_ptr<T>& member, std::shared_ptr<T> view, View* parent) {
    view->SetOutletName(std::move(name));
    if (parent) parent->AddSubview(view);
    made_.push_back(view.get());
    member = std::move(view);
    return *member;
  }
  // A view of the nib that no outlet names.
  template <class T>
  std::shared_ptr<T> Add(std::shared_ptr<T> view, View* parent) {
    if (parent) parent->AddSubview(view);
    made_.push_back(view.get());
    return view;
  }

 private:
  friend class Nib;
  std::vector<std::shared_ptr<View>> roots_;
  std::vector<View*> made_;
};

class Nib {
 public:
  using Recipe = std::function<void(NibBuilder&)>;

  // Registers (or replaces) the recipe of a nib.
  static void Register(std::string name, Recipe recipe);
  // The nib, or null when no recipe has that name.
  static std::shared_ptr<Nib> Named(std::string_view name);

  const std::string& name() const { return name_; }
  // Builds the nib's views, connects the outlets, then calls AwakeFromNib
  // on each view made, in the order made. The top-level objects.
  std::vector<std::shared_ptr<View>> Instantiate() const;
  // The first top-level object as a T, or null.
  template <class T>
  std::shared_ptr<T> InstantiateFirst() const {
    auto all = Instantiate();
    return all.empty() ? nullptr : std::dynamic_pointer_cast<T>(all.front());
  }

  Nib(std::string name, Recipe recipe) : name_(std::move(name)), recipe_(std::move(recipe)) {}

 private:
  std::string name_;
  Recipe recipe_;
};

}  // namespace qvt::ui
