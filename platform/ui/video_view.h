// A view that shows video: it keeps only the latest picture it was given
// (a newer one replaces one not yet shown, so latency stays at one
// picture). Players and the camera preview draw into it; the terminal
// front end saves its picture.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/core/image.h"
#include "platform/ui/view.h"

namespace qvt::ui {

enum class VideoGravity { kResizeAspect, kResizeAspectFill, kResize };

class VideoView : public View {
 public:
  explicit VideoView(Rect frame = {});

  // Any thread.
  void SetPicture(qvt::Image picture);
  void ClearPicture();
  // The latest picture, null before the first.
  std::shared_ptr<const qvt::Image> LatestPicture() const;
  int64_t pictures() const;

  VideoGravity gravity() const { return gravity_; }
  void SetGravity(VideoGravity g) { gravity_ = g; }

  void DescribeAttributes(std::vector<std::string>& out) const override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const qvt::Image> picture_;
  int64_t count_ = 0;
  VideoGravity gravity_ = VideoGravity::kResizeAspect;
};

}  // namespace qvt::ui
