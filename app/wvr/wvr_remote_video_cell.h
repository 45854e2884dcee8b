// A row of the WVR's disk record list (reuse identifier "RemoteCell"),
// 60 points high, made from the nib "QVTWVRRemoteVideoCell": the record
// picture, the start time, the channel's camera and the file's size. It has
// no behaviour of its own; the list page fills it.
#pragma once

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTWVRRemoteVideoCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTWVRRemoteVideoCell";
  static constexpr const char* kReuseIdentifier = "RemoteCell";
  // Registers the nib (once per process).
  static void RegisterNib();

  using TableViewCell::TableViewCell;
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> QVTWVRRemoteImage;
  std::shared_ptr<ui::Label> QVTWVRRemoteTitleLabel;
  std::shared_ptr<ui::Label> QVTWVRRemoteDeviceLabel;
  std::shared_ptr<ui::Label> QVTWVRRemoteSizeLabel;
};

}  // namespace qvt
