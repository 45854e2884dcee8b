// Video decoding for one play instance: a decode thread takes whole frames
// from a queue, decodes H.264 (and MJPEG pictures) and hands every picture,
// as planar YUV 4:2:0 (I420), to the picture output. The same object takes
// JPEG snapshots of the next decoded picture.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/sync.h"
#include "platform/clock/clock.h"
#include "sdk/common/ring_buffer.h"
#include "sdk/media/av_decoder.h"
#include "sdk/media/i420.h"
#include "sdk/media/worker.h"

// One decoded picture: planar YUV 4:2:0 (I420) planes one after another, no
// gaps, width x height x 3 / 2 bytes. Valid only during the call. Runs on
// the decode thread. The play instances hand it on as it comes.
using PlayerYUVCallback = void (*)(const uint8_t* picture, int width, int height, void* context);

class CVideoDecode {
 public:
  static constexpr int kFrameQueueBytes = 1048576;       // what play instances ask for
  static constexpr size_t kPictureBufferBytes = 16777216;  // largest picture delivered

  CVideoDecode();
  virtual ~CVideoDecode();
  CVideoDecode(const CVideoDecode&) = delete;
  CVideoDecode& operator=(const CVideoDecode&) = delete;

  // Makes the frame queue; the result of CRingBuffer::Create.
  int AllocFrameBuffer(int queue_bytes);
  // Sets the picture output; a call in progress finishes first. 1.
  int SetPictureCallback(PlayerYUVCallback callback, void* context);
  // Queues one frame (header and payload, `length` bytes). An I-frame first
  // empties the queue so a decoder that fell behind jumps to the newest key
  // frame. Bytes queued, or 0 when the frame was refused (bad length, full
  // queue). After a refused H.264 frame, video waits for the next I-frame.
  int InputData(const uint8_t* frame, int length);
  // Empties the queue and starts the decode thread when none runs. 1.
  int Start();
  // Empties the queue, ends the decode thread and joins it. 1.
  int Stop();

  // JPEG snapshot of the next decoded picture: 1 written, 0 otherwise.
  virtual int CapturePicture(const char* path);

 protected:
  // The decode thread's body: runs until the run flag is cleared.
  virtual void ProcessDecode() = 0;
  // Called with key_mutex_ held when the queue was emptied by Start or lost
  // an H.264 frame: P-frames that follow must wait for an I-frame.
  virtual void RequireKeyFrame() {}

  // Blocks until a frame was queued or Stop() was called. False on Stop.
  bool WaitForFrames() { return worker_.WaitForWork(); }
  bool running() const { return worker_.running(); }
  // Delivers one I420 picture to the picture output.
  void DeliverPicture(const uint8_t* picture, int width, int height);

  CRingBuffer frame_queue_;
  std::mutex key_mutex_;  // orders queue resets against the reader's key-frame state

 private:
  static void ThreadMain(void* self);

  WakeableWorker worker_;
  CMutex start_stop_;  // orders Start and Stop with their queue resets
  CallbackSlot<const uint8_t*, int, int> picture_output_;
};

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CVideoDecodeH264 final : public CVideoDecode {
 public:
  static constexpr int kSnapshotPictureWaitMs = 3000;
  static constexpr int kSnapshotQuality = 90;
  static constexpr size_t kMaxPathLength = 511;

  // `clock` times the snapshot waits; the system clock when null.
  explicit CVideoDecodeH264(qvt::Clock* clock = nullptr);
  ~CVideoDecodeH264() override;

  // Snapshot of the next picture decoded after the call: waits up to 3 s for
  // it, then writes it with WriteYUV2JPG at quality 90. 1 when the JPEG was
  // written; 0 for a path of 512 characters or more, no picture in time, or
  // a failed write. Concurrent captures run one after another.
  int CapturePicture(const char* path) override;

  bool has_h264() const { return h264_ctx_ != nullptr; }
  bool has_mjpeg() const { return mjpeg_ctx_ != nullptr; }
  // Pictures that had to be laid out as I420 by a copy; the others were
  // decoded in that layout and handed on as they lay. Decode thread's count.
  uint64_t pictures_laid_out() const { return pictures_laid_out_.load(); }

 protected:
  void ProcessDecode() override;
  void RequireKeyFrame() override { need_key_frame_ = true; }

 private:
  // Decodes one frame taken from the queue.
  void DecodeFrame(uint8_t* frame, int length);
  // Slice threads for the picture a key frame's SPS announces, when the
  // frame carries both an SPS and a PPS; -1 otherwise.
  static int SliceThreadsForKeyFrame(const uint8_t* payload, size_t size);
  // Opens the H.264 decoder again with `threads` slice threads (on the
  // decode thread, so they carry its name). False, keeping the old one,
  // when it does not open.
  bool ReopenH264(int threads);
  void OnPicture(const AVFrame* picture);
  void HandOn(const uint8_t* picture, size_t size, int width, int height);
  void OfferToSnapshot(const uint8_t* picture, size_t size, int width, int height);

  qvt::Clock* clock_;
  PackedI420Buffers h264_buffers_;  // h264_ctx_'s pictures; the contexts are freed before it
  AVCodecContext* h264_ctx_ = nullptr;
  int h264_threads_ = 1;  // slice threads h264_ctx_ was opened with
  AVCodecContext* mjpeg_ctx_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  I420Converter converter_;
  std::atomic<uint64_t> pictures_laid_out_{0};
  // The largest frame taken so far, plus the decoder's read padding.
  std::vector<uint8_t> frame_buffer_;
  bool need_key_frame_ = true;               // under key_mutex_

  // Snapshot hand-over between the capturing thread and the decode thread.
  CMutex snapshot_lock_;  // serialises captures
  std::mutex snap_mutex_;
  std::condition_variable snap_cv_;
  std::atomic<bool> snap_wanted_{false};
  bool snap_ready_ = false;
  bool closing_ = false;
  std::vector<uint8_t> snap_copy_;
  int snap_width_ = 0;
  int snap_height_ = 0;
};
