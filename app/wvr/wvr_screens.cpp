#include "app/wvr/wvr_screens.h"

#include <charconv>
#include <string>

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_remote_video_controller.h"

namespace qvt {

std::shared_ptr<ui::ViewController> MakeWVRLiveView(const ScreenArgs& args) {
  auto screen = std::make_shared<QVTWVRVideoController>(args.services ? *args.services : AppServices{});
  screen->setWVRIndex(args.index);
  screen->setAlarmNotice(args.alarm);
  screen->setDelegate(args.delegates.wvr_video);
  return screen;
}

std::shared_ptr<ui::ViewController> MakeWVRRemoteVideo(const AppServices& services, int32_t index, int32_t start,
                                                       int32_t end) {
  auto page = std::make_shared<QVTWVRRemoteVideoController>(services);
  page->setWVRVideoIndex(index);
  page->setStartTime(start);
  page->setEndTime(end);
  return page;
}

namespace {

// The window's ends as the router carries them: numbers, or (before the
// search page's arguments became numbers) decimal texts.
[[maybe_unused]] int32_t Seconds(int32_t seconds) { return seconds; }
[[maybe_unused]] int32_t Seconds(const std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

std::shared_ptr<ui::ViewController> MakeWVRRecordPlayer(const ScreenArgs& args) {
  return MakeWVRRemoteVideo(args.services ? *args.services : AppServices{}, args.index, Seconds(args.start_time),
                            Seconds(args.end_time));
}

}  // namespace qvt
