// The device type picker: the rows of DeviceTypeTable, each with its icon
// and name; picking one tells the delegate the type's code and leaves. The
// add and edit form opens it from its type row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "platform/ui/table_view.h"

namespace qvt {

// Receives the code of the picked type.
class DeliverIndexDelegate {
 public:
  virtual ~DeliverIndexDelegate() = default;
  virtual void DeliverIndexWith(int32_t /*index*/) {}
};

class QVTDeviceTypeViewController : public QVTViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr const char* kCellIdentifier = "About";

  // One offered row.
  struct TypeEntry {
    std::string Name;   // the label key
    std::string Image;  // the icon
    int32_t Index;      // the type code
  };

  DeliverIndexDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(DeliverIndexDelegate* delegate) { delegate_ = delegate; }

  const std::vector<TypeEntry>& TypeArr() const { return TypeArr_; }
  ui::TableView* DeviceTypeView() const { return DeviceTypeView_.get(); }

  // ui::TableViewDataSource / ui::TableViewDelegate
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;

 private:
  void CreateTypeUI();

  ui::WeakRef<DeliverIndexDelegate> delegate_;
  std::vector<TypeEntry> TypeArr_;
  std::shared_ptr<ui::TableView> DeviceTypeView_;
};

}  // namespace qvt
