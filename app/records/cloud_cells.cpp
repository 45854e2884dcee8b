/*
 * Defines nib recipes for the cloud device row and the three record rows (event, video, picture)
 * and registers them under their class names. It also lays the rows out again for the table's
 * actual width. Recipes place subviews at fixed coordinates for a kRowWidth-wide row. AwakeFromNib
 * then sets background images and font shrinking, and LayoutSubviews stretches backgrounds and
 * text labels to the content view's current bounds. RegisterRecordCellNibs has to run before any
 * of these nibs is instantiated by name.
 */
#include "app/records/cloud_cells.h"

#include <algorithm>
#include <mutex>

#include "app/shell/theme.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The nibs are drawn for a 320-point row; LayoutSubviews follows the
// table's width.
constexpr double kRowWidth = kCellLayoutWidth;

// Every row label starts black on a clear background; bold switches to the bold system font at the
// same size.
std::shared_ptr<Label> RowLabel(Rect frame, double size, bool bold = false) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(bold ? Font::BoldSystem(size) : Font::System(size));
  label->SetTextColor(Color::Black());
  label->SetBackgroundColor(Color::Clear());
  return label;
}

// Defaults to aspect fit, so the whole image stays visible inside the frame.
std::shared_ptr<ImageView> Picture(Rect frame, ContentMode mode = ContentMode::kScaleAspectFit) {
  auto view = std::make_shared<ImageView>(frame);
  view->SetContentMode(mode);
  return view;
}

void CloudCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTCloudCell>(TableViewCellStyle::kDefault, "CloudCell"));
  cell->SetFrame({0, 0, kRowWidth, 70});
  View* content = cell->content_view();
  auto& picture = nib.Outlet("DeviceImage", cell->DeviceImage, Picture({10, 6, 72, 58}, ContentMode::kScaleAspectFill),
                             content);
  // Aspect fill can overflow the 72 by 58 frame, so clipping keeps the device picture inside it.
  picture.SetClipsToBounds(true);
  // x 276 is 320 - 14 - 30, the same right margin that LayoutSubviews restores for other widths.
  nib.Outlet("DeviceTypeImage", cell->DeviceTypeImage, Picture({276, 20, 30, 30}), content);
  nib.Outlet("DeviceName", cell->DeviceName, RowLabel({91, 8, 220, 21}, 17, true), content);
  auto& status = nib.Outlet("DeviceStatus", cell->DeviceStatus, RowLabel({91, 38, 180, 21}, 14), content);
  status.SetTextColor(Color::DarkGray());
}

// The back picture, the head picture and the title and device labels every
// record row has.
template <class Cell>
void RecordRowBase(NibBuilder& nib, Cell& cell, std::shared_ptr<ImageView>& back, std::shared_ptr<ImageView>& head,
                   std::shared_ptr<Label>& title, const char* title_outlet, std::shared_ptr<Label>& device,
                   const char* device_outlet, const char* back_outlet, const char* head_outlet) {
  // Every record row shares kRecordRowHeight, and the back picture is inset 6 points at the sides
  // and 5 at top and bottom, matching StretchBack.
  cell.SetFrame({0, 0, kRowWidth, kRecordRowHeight});
  cell.SetBackgroundColor(Color::Clear());
  View* content = cell.content_view();
  content->SetBackgroundColor(Color::Clear());
  nib.Outlet(back_outlet, back, Picture({6, 5, kRowWidth - 12, kRecordRowHeight - 10}, ContentMode::kScaleToFill),
             content);
  nib.Outlet(head_outlet, head, Picture({14, 12, 20, 20}), content);
  nib.Outlet(title_outlet, title, RowLabel({40, 12, 266, 20}, 15, true), content);
  nib.Outlet(device_outlet, device, RowLabel({40, 34, 266, 20}, 14), content);
}

void EventCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTCloudEventCell>(TableViewCellStyle::kDefault, "EventCell"));
  RecordRowBase(nib, *cell, cell->EventBackImage, cell->EventHeadImage, cell->CloudEventTitleLabel,
                "CloudEventTitleLabel", cell->CloudEventDeviceLabel, "CloudEventDeviceLabel", "EventBackImage",
                "EventHeadImage");
  View* content = cell->content_view();
  nib.Outlet("CloudEventRecordLabel", cell->CloudEventRecordLabel, RowLabel({40, 56, 266, 20}, 14), content);
  nib.Outlet("CloudEventImageLabel", cell->CloudEventImageLabel, RowLabel({14, 82, 60, 20}, 14), content);
  auto& picture = nib.Outlet("CloudEventImage", cell->CloudEventImage,
                             Picture({76, 82, 120, 88}, ContentMode::kScaleAspectFit), content);
  // The tag marks the tappable picture, and interaction is switched on so the picture takes
  // touches; the picture row below does the same.
  picture.SetTag(kRowPictureTag);
  picture.SetUserInteractionEnabled(true);
  nib.Outlet("CloudEventVideoLabel", cell->CloudEventVideoLabel, RowLabel({204, 82, 50, 20}, 14), content);
  nib.Outlet("CloudEventVideo", cell->CloudEventVideo, Picture({254, 82, 52, 40}), content);
  nib.Outlet("CloudEventVideoPlay", cell->CloudEventVideoPlay, Picture({266, 88, 28, 28}), content);
}

void VideoCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTCloudVideoCell>(TableViewCellStyle::kDefault, "VideoCell"));
  RecordRowBase(nib, *cell, cell->VideoBackImage, cell->VideoHeadImage, cell->CloudVideoTitleLabel,
                "CloudVideoTitleLabel", cell->CloudVideoDeviceLabel, "CloudVideoDeviceLabel", "VideoBackImage",
                "VideoHeadImage");
  View* content = cell->content_view();
  nib.Outlet("CloudVideoLabel", cell->CloudVideoLabel, RowLabel({14, 64, 60, 20}, 14), content);
  auto& thumb = nib.Outlet("CloudVideoImage", cell->CloudVideoImage, Picture({76, 64, 140, 100}), content);
  // The thumbnail starts as the centred play icon on the thumbnail background.
  thumb.SetImageNamed("play");
  thumb.SetContentMode(ContentMode::kCenter);
  thumb.SetBackgroundColor(ThumbnailBackground());
  thumb.SetUserInteractionEnabled(true);
  auto& progress = nib.Outlet("VideoDownloadProgerss", cell->VideoDownloadProgerss,
                              std::make_shared<View>(Rect(76, 166, 140, 2)), content);
  // The 2-point progress strip under the thumbnail starts hidden.
  progress.SetHidden(true);
}

void PictureCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTCloudPictureCell>(TableViewCellStyle::kDefault, "PictureCell"));
  RecordRowBase(nib, *cell, cell->PictureBackImage, cell->PictureHeadImage, cell->CloudPictureTitleLabel,
                "CloudPictureTitleLabel", cell->CloudPictureDeviceLabel, "CloudPictureDeviceLabel",
                "PictureBackImage", "PictureHeadImage");
  View* content = cell->content_view();
  nib.Outlet("CloudPictureImageLabel", cell->CloudPictureImageLabel, RowLabel({14, 64, 60, 20}, 14), content);
  auto& picture = nib.Outlet("CloudPictureImage", cell->CloudPictureImage,
                             Picture({76, 64, 140, 100}, ContentMode::kScaleAspectFit), content);
  picture.SetTag(kRowPictureTag);
  picture.SetUserInteractionEnabled(true);
}

// Labels that end at the row's right margin.
void StretchRight(View& cell, Label* label) {
  if (!label) return;
  Rect f = label->frame();
  // Width runs from the label's left edge to 14 points before the right edge, clamped at 0: a
  // 375-wide content view with x 40 gives 321, and anything narrower than 54 gives 0.
  f.size.width = std::max(0.0, cell.bounds().width() - 14 - f.MinX());
  label->SetFrame(f);
}

void StretchBack(View& cell, ImageView* back) {
  if (!back) return;
  // Same insets as the recipe: a 375 by 180 content view gives the frame 6, 5, 363, 170.
  back->SetFrame({6, 5, std::max(0.0, cell.bounds().width() - 12), std::max(0.0, cell.bounds().height() - 10)});
}

}  // namespace

void RegisterRecordCellNibs() {
  static std::once_flag once;
  // call_once makes repeated calls harmless and keeps the four names from being registered twice.
  std::call_once(once, [] {
    Nib::Register("QVTCloudCell", CloudCellRecipe);
    Nib::Register("QVTCloudEventCell", EventCellRecipe);
    Nib::Register("QVTCloudVideoCell", VideoCellRecipe);
    Nib::Register("QVTCloudPictureCell", PictureCellRecipe);
  });
}

void QVTCloudCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  // The type icon keeps its distance from the right end.
  Rect icon = DeviceTypeImage->frame();
  // Only x moves: with width 375 and a 30-point icon, x = 375 - 14 - 30 = 331.
  icon.origin.x = content_view()->bounds().width() - 14 - icon.width();
  DeviceTypeImage->SetFrame(icon);
}

void QVTCloudEventCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  // Each record row type gets its own background image here, since the shared recipe sets none.
  EventBackImage->SetImageNamed("Yun_imgs_tab");
  // The event row's record label shrinks too; the video and picture rows shrink only title and
  // device.
  for (Label* l : {CloudEventTitleLabel.get(), CloudEventDeviceLabel.get(), CloudEventRecordLabel.get()}) {
    l->SetAdjustsFontSizeToFitWidth(true);
  }
}

void QVTCloudEventCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  // The base layout runs first; then the back picture and labels follow the content view's current
  // bounds.
  StretchBack(*content_view(), EventBackImage.get());
  for (Label* l : {CloudEventTitleLabel.get(), CloudEventDeviceLabel.get(), CloudEventRecordLabel.get()}) {
    StretchRight(*content_view(), l);
  }
}

void QVTCloudVideoCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  VideoBackImage->SetImageNamed("Yun_v_tab1");
  for (Label* l : {CloudVideoTitleLabel.get(), CloudVideoDeviceLabel.get()}) l->SetAdjustsFontSizeToFitWidth(true);
}

void QVTCloudVideoCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  StretchBack(*content_view(), VideoBackImage.get());
  for (Label* l : {CloudVideoTitleLabel.get(), CloudVideoDeviceLabel.get()}) StretchRight(*content_view(), l);
}

void QVTCloudPictureCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  PictureBackImage->SetImageNamed("Yun_imgs_tab1");
  for (Label* l : {CloudPictureTitleLabel.get(), CloudPictureDeviceLabel.get()}) l->SetAdjustsFontSizeToFitWidth(true);
}

void QVTCloudPictureCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  StretchBack(*content_view(), PictureBackImage.get());
  for (Label* l : {CloudPictureTitleLabel.get(), CloudPictureDeviceLabel.get()}) StretchRight(*content_view(), l);
}

}  // namespace qvt
