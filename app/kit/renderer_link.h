// What a video screen keeps between its picture callback, which runs on the
// decoder thread, and the renderer that its first picture brings about on
// the main thread.
//
// The decoder thread never waits for the main thread: the first picture goes
// into the picture slot and the renderer is made by a job posted to the main
// loop, which draws that picture once it exists. A screen being torn down on
// the main thread may therefore hold locks the decoder thread wants (the
// device's picture-delegate lock) without a deadlock. TearDown cancels a
// renderer not yet made and closes the slot, so a renderer that is gone
// takes no more pictures.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "app/kit/yuv_picture.h"
#include "platform/core/main_loop.h"
#include "platform/gl/view_controller.h"

namespace qvt {

class RendererLink {
 public:
  // Makes the renderer on the main thread, drawing from `picture`, for a
  // first picture of width x height (the screen sizes its view by it).
  using Factory = std::function<std::unique_ptr<gl::GLViewController>(
      std::shared_ptr<YUVPictureSlot> picture, int width, int height)>;

  RendererLink(MainLoop& loop, Factory factory);
  // Main thread; tears down. The picture source must be stopped (the
  // device's picture delegate cleared) before, so no Deliver is running.
  ~RendererLink();
  RendererLink(const RendererLink&) = delete;
  RendererLink& operator=(const RendererLink&) = delete;

  // Decoder thread: hands over one picture (copied). The first one accepted
  // asks the main loop for the renderer and returns at once. False when the
  // picture was refused (bad length, torn down).
  bool Deliver(const uint8_t* data, int32_t len, int32_t width, int32_t height);

  // Main thread: the renderer, once made.
  gl::GLViewController* renderer() const { return renderer_.get(); }
  // Main thread: drops a renderer not yet made, closes the slot and frees
  // the renderer. Later deliveries are refused.
  void TearDown();
  const std::shared_ptr<YUVPictureSlot>& picture() const { return picture_; }

 private:
  void Create(int width, int height);

  MainLoop& loop_;
  Factory factory_;
  const std::shared_ptr<YUVPictureSlot> picture_ = std::make_shared<YUVPictureSlot>();
  TimerOwner jobs_;
  std::mutex mutex_;
  bool create_posted_ = false;
  bool torn_down_ = false;
  std::unique_ptr<gl::GLViewController> renderer_;  // main thread
};

}  // namespace qvt
