// The video view as the live and playback screens use it: a GL view's
// pictures stretched over the whole view, as the GL renderers fill theirs.
// All the showing is the video view's (video_view.h).
#pragma once

#include "platform/ui/video_view.h"

namespace qvt::ui {

class GLHostView : public VideoView {
 public:
  explicit GLHostView(Rect frame = {}) : VideoView(frame) { SetGravity(VideoGravity::kResize); }
};

}  // namespace qvt::ui
