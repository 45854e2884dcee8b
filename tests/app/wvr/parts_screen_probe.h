// Reading and pressing the WVR accessories screen's groups as a person
// would: each header scrolled into sight first.
#pragma once

#include <stdexcept>
#include <string>

#include "app/wvr/wvr_parts_manage_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace wvr_test {

class PartsScreenProbe {
 public:
  PartsScreenProbe(qvt::ui::Driver& driver, qvt::QVTWVRPartsManageController& screen)
      : driver_(driver), table_(*screen.ManagerTable()) {}

  qvt::ui::View& Header(int section) {
    table_.ScrollRectToVisible(table_.RectForHeader(section), false);
    table_.LayoutIfNeeded();
    qvt::ui::View* header = table_.HeaderViewForSection(section);
    if (!header) throw std::runtime_error("no header for section " + std::to_string(section));
    return *header;
  }
  std::string HeaderText(int section) {
    for (const auto& v : Header(section).subviews()) {
      if (v->outlet_name() == "GroupTitle") return static_cast<qvt::ui::Label&>(*v).text();
    }
    return "?";
  }
  // The header's add button, shown or hidden.
  qvt::ui::Button& AddButton(int section) {
    for (const auto& v : Header(section).subviews()) {
      if (v->outlet_name() == "AddButton") return static_cast<qvt::ui::Button&>(*v);
    }
    throw std::runtime_error("no add button");
  }
  void OpenGroup(int section) {
    driver_.Tap(Header(section));
    driver_.FinishAnimations();
  }
  // A long press on a row, scrolled into sight (the screen's menu opens).
  void LongPress(int section, int row) {
    table_.ScrollToRow({section, row}, qvt::ui::TableViewScrollPosition::kNone, false);
    table_.LayoutIfNeeded();
    driver_.LongPress(*table_.CellForRow({section, row}));
    driver_.RunUntilIdle();
  }

 private:
  qvt::ui::Driver& driver_;
  qvt::ui::TableView& table_;
};

}  // namespace wvr_test
