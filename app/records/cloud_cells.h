// The row cells of the records screens, each made from its nib: the
// message tab's device row, and the browser's alarm, recording and
// snapshot rows. Cells have no behaviour of their own; the screens fill
// them and attach the taps on their pictures.
#pragma once

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

// Registers the nibs "QVTCloudCell", "QVTCloudEventCell",
// "QVTCloudVideoCell" and "QVTCloudPictureCell" (once per process).
void RegisterRecordCellNibs();

// The picture views of the alarm and snapshot rows carry this tag; the
// picture viewer finds them by it.
inline constexpr int kRowPictureTag = 10086;

// The height of the record rows of the message lists.
inline constexpr double kRecordRowHeight = 180;

// A device on the message tab (reuse identifier "CloudCell"), 70 points high.
class QVTCloudCell : public ui::TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::shared_ptr<ui::ImageView> DeviceImage;
  std::shared_ptr<ui::ImageView> DeviceTypeImage;
  std::shared_ptr<ui::Label> DeviceName;
  std::shared_ptr<ui::Label> DeviceStatus;
  void LayoutSubviews() override;
};

// The browser's rows are 180 points high over a stretched background
// picture; the title and device labels (and the record label) shrink
// their font to fit.

// An alarm message (reuse identifier "EventCell").
class QVTCloudEventCell : public ui::TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::shared_ptr<ui::ImageView> EventBackImage;
  std::shared_ptr<ui::ImageView> EventHeadImage;
  std::shared_ptr<ui::Label> CloudEventTitleLabel;
  std::shared_ptr<ui::Label> CloudEventDeviceLabel;
  std::shared_ptr<ui::Label> CloudEventRecordLabel;
  std::shared_ptr<ui::Label> CloudEventImageLabel;
  std::shared_ptr<ui::Label> CloudEventVideoLabel;
  std::shared_ptr<ui::ImageView> CloudEventImage;  // tagged kRowPictureTag
  std::shared_ptr<ui::ImageView> CloudEventVideo;
  std::shared_ptr<ui::ImageView> CloudEventVideoPlay;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
};

// A local recording or a card file (reuse identifier "VideoCell").
class QVTCloudVideoCell : public ui::TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::shared_ptr<ui::ImageView> VideoBackImage;
  std::shared_ptr<ui::ImageView> VideoHeadImage;
  std::shared_ptr<ui::Label> CloudVideoTitleLabel;
  std::shared_ptr<ui::Label> CloudVideoDeviceLabel;
  std::shared_ptr<ui::Label> CloudVideoLabel;
  std::shared_ptr<ui::ImageView> CloudVideoImage;  // the thumbnail the user taps
  std::shared_ptr<ui::View> VideoDownloadProgerss;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
};

// A snapshot (reuse identifier "PictureCell").
class QVTCloudPictureCell : public ui::TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::shared_ptr<ui::ImageView> PictureBackImage;
  std::shared_ptr<ui::ImageView> PictureHeadImage;
  std::shared_ptr<ui::Label> CloudPictureTitleLabel;
  std::shared_ptr<ui::Label> CloudPictureDeviceLabel;
  std::shared_ptr<ui::Label> CloudPictureImageLabel;
  std::shared_ptr<ui::ImageView> CloudPictureImage;  // tagged kRowPictureTag
  void AwakeFromNib() override;
  void LayoutSubviews() override;
};

}  // namespace qvt
