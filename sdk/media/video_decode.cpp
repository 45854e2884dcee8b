#include "sdk/media/video_decode.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "base/log.h"
#include "sdk/media/av_decoder.h"
#include "sdk/media/frame_input.h"
#include "sdk/media/h264_nal.h"
#include "sdk/media/jpeg_writer.h"
#include "sdk/media/picture_pool.h"

// ---- CVideoDecode ----------------------------------------------------------

CVideoDecode::CVideoDecode() = default;

CVideoDecode::~CVideoDecode() { Stop(); }

int CVideoDecode::AllocFrameBuffer(int queue_bytes) { return frame_queue_.Create(queue_bytes); }

int CVideoDecode::SetPictureCallback(PlayerYUVCallback callback, void* context) {
  picture_output_.Set(callback, context);
  return 1;
}

int CVideoDecode::InputData(const uint8_t* frame, int length) {
  MediaFrameHeader header;
  if (!ReadWholeFrameHeader(frame, length, &header)) {
    if (frame && length >= static_cast<int>(kMediaFrameHeaderSize)) {
      DebugPrint("video frame of %d bytes announces %u payload bytes: refused", length, header.len);
    }
    return 0;
  }
  const int size = static_cast<int>(kMediaFrameHeaderSize + header.len);
  const bool h264 = header.type == kFrameH264I || header.type == kFrameH264P;
  std::lock_guard<std::mutex> lock(key_mutex_);
  if (header.type == kFrameH264I) frame_queue_.Reset();
  const int written = frame_queue_.Write(frame, size);
  if (written > 0) {
    worker_.Wake();
  } else if (h264) {
    // The frames after a lost one would decode against a missing reference:
    // drop what is queued and show nothing until the next key frame.
    frame_queue_.Reset();
    RequireKeyFrame();
  }
  return written;
}

int CVideoDecode::Start() {
  CAutoLock lock(start_stop_);
  {
    std::lock_guard<std::mutex> key_lock(key_mutex_);
    frame_queue_.Reset();
    RequireKeyFrame();
  }
  if (!worker_.Start(&CVideoDecode::ThreadMain, this, "video-decode")) DebugPrint("video decode thread did not start");
  return 1;
}

int CVideoDecode::Stop() {
  CAutoLock lock(start_stop_);
  frame_queue_.Reset();
  worker_.Stop();
  return 1;
}

int CVideoDecode::CapturePicture(const char*) { return 0; }

void CVideoDecode::DeliverPicture(const uint8_t* picture, int width, int height) {
  picture_output_.Call(picture, width, height);
}

void CVideoDecode::ThreadMain(void* self) { static_cast<CVideoDecode*>(self)->ProcessDecode(); }

// ---- CVideoDecodeH264 ------------------------------------------------------

CVideoDecodeH264::CVideoDecodeH264(qvt::Clock* clock)
    : clock_(clock ? clock : &qvt::DefaultClock()) {
  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!picture_ || !packet_) {
    DebugPrint("H264 avcodec_alloc_frame failed. ");
    return;
  }
  // One slice thread until the first key frame shows the picture size.
  h264_ctx_ = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264", h264_threads_, &h264_buffers_);
  mjpeg_ctx_ = OpenLowDelayDecoder(AV_CODEC_ID_MJPEG, "MJPEG", 1);
}

CVideoDecodeH264::~CVideoDecodeH264() {
  Stop();
  {
    // Release a capture that waits for a picture, then wait for it to end.
    std::lock_guard<std::mutex> lock(snap_mutex_);
    closing_ = true;
  }
  snap_cv_.notify_all();
  CAutoLock wait_for_capture(snapshot_lock_);
  avcodec_free_context(&h264_ctx_);
  avcodec_free_context(&mjpeg_ctx_);
  av_frame_free(&picture_);
  av_packet_free(&packet_);
}

void CVideoDecodeH264::ProcessDecode() {
  while (WaitForFrames()) {
    // Decode everything queued: frames that came in while the last one was
    // decoding must not wait for the next wake-up.
    while (running()) {
      int length = 0;
      uint8_t* frame = nullptr;
      {
        std::lock_guard<std::mutex> lock(key_mutex_);
        length = frame_queue_.ReadFrame(&frame_buffer_, AV_INPUT_BUFFER_PADDING_SIZE);
        frame = frame_buffer_.data();
        if (length <= 0) {
          if (frame_queue_.Used() > 0) continue;  // an empty frame was taken
          break;
        }
        const uint8_t type = ReadMediaFrameHeader(frame).type;
        if (type == kFrameH264I) {
          need_key_frame_ = false;
        } else if (type == kFrameH264P && need_key_frame_) {
          continue;  // no reference yet: showing it would show garbage
        }
      }
      DecodeFrame(frame, length);
    }
  }
}

void CVideoDecodeH264::DecodeFrame(uint8_t* frame, int length) {
  const MediaFrameHeader header = ReadMediaFrameHeader(frame);
  AVCodecContext* context = header.type == kFrameMjpeg ? mjpeg_ctx_ : h264_ctx_;
  if (!context) return;
  uint8_t* payload = frame + kMediaFrameHeaderSize;
  const int size = length - static_cast<int>(kMediaFrameHeaderSize);
  memset(payload + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  // A key frame whose parameter sets announce a picture that wants other
  // slice threads than the decoder has goes to a decoder opened for it
  // before it is decoded: it carries all that the new decoder needs. Should
  // that decoder not open, the old one goes on.
  if (header.type == kFrameH264I && context == h264_ctx_) {
    const int wanted = SliceThreadsForKeyFrame(payload, static_cast<size_t>(size));
    if (wanted >= 0 && wanted != h264_threads_ && ReopenH264(wanted)) context = h264_ctx_;
  }
  // A frame the decoder rejects gives no picture; the next one goes on.
  DecodePacket(context, packet_, picture_, payload, size, [this](const AVFrame* p) { OnPicture(p); });
}

int CVideoDecodeH264::SliceThreadsForKeyFrame(const uint8_t* payload, size_t size) {
  const KeyFrameInfo info = ScanKeyFrame(payload, size);
  int width = 0, height = 0;
  if (!info.sps || !info.pps || !ReadSpsPictureSize(info.sps, info.sps_size, &width, &height)) return -1;
  return SliceThreadsForPicture(width, height);
}

bool CVideoDecodeH264::ReopenH264(int threads) {
  AVCodecContext* fresh = OpenLowDelayDecoder(AV_CODEC_ID_H264, "H264", threads, &h264_buffers_);
  if (!fresh) return false;
  avcodec_free_context(&h264_ctx_);
  h264_ctx_ = fresh;
  h264_threads_ = threads;
  return true;
}

void CVideoDecodeH264::OnPicture(const AVFrame* picture) {
  const size_t need = I420Size(picture->width, picture->height);
  if (need > kPictureBufferBytes) return;  // larger than any picture delivered
  // Decoded straight into I420: handed on from the decoder's own buffer,
  // which stays untouched while the decoder holds the frame.
  if (const uint8_t* packed = PackedI420(picture)) {
    HandOn(packed, need, picture->width, picture->height);
    return;
  }
  PictureBufferPool& pool = PictureBufferPool::Shared();
  std::vector<uint8_t> buffer = pool.Take(need);
  const long size = converter_.Convert(picture, buffer.data(), need);
  if (size >= 0) {
    ++pictures_laid_out_;
    HandOn(buffer.data(), static_cast<size_t>(size), picture->width, picture->height);
  }
  pool.Give(std::move(buffer));
}

void CVideoDecodeH264::HandOn(const uint8_t* picture, size_t size, int width, int height) {
  // The snapshot sees the picture before the consumers do: a capture that
  // begins after a picture was shown waits for the next one.
  if (snap_wanted_.load()) OfferToSnapshot(picture, size, width, height);
  DeliverPicture(picture, width, height);
}

void CVideoDecodeH264::OfferToSnapshot(const uint8_t* picture, size_t size, int width, int height) {
  {
    std::lock_guard<std::mutex> lock(snap_mutex_);
    if (!snap_wanted_.load()) return;
    if (snap_copy_.size() < size) snap_copy_.resize(size);
    memcpy(snap_copy_.data(), picture, size);
    snap_width_ = width;
    snap_height_ = height;
    snap_wanted_ = false;
    snap_ready_ = true;
  }
  snap_cv_.notify_all();
}

int CVideoDecodeH264::CapturePicture(const char* path) {
  DebugPrint("%s in ##################", "CapturePicture");
  if (!path || strnlen(path, kMaxPathLength + 1) > kMaxPathLength) return 0;
  CAutoLock serial(snapshot_lock_);
  std::unique_lock<std::mutex> lock(snap_mutex_);
  if (closing_) return 0;
  snap_ready_ = false;
  snap_wanted_ = true;
  DebugPrint("%s start Capture", "CapturePicture");
  // The decode thread copies the next picture and sets the ready flag under
  // this lock, so a picture that comes before the wait begins is not missed.
  const bool got = clock_->WaitFor(lock, snap_cv_, std::chrono::milliseconds(kSnapshotPictureWaitMs),
                                   [this] { return snap_ready_ || closing_; });
  snap_wanted_ = false;
  if (!got || !snap_ready_) {
    DebugPrint("%s finished capture", "CapturePicture");
    return 0;
  }
  snap_ready_ = false;
  // The copy is ours now: the decode thread writes it only while wanted.
  lock.unlock();
  DebugPrint("%s write yuv to file", "ProcessCapturePic");
  const int written = WriteYUV2JPG(path, snap_copy_.data(), kSnapshotQuality, snap_width_, snap_height_);
  DebugPrint("%s finished write yuv", "ProcessCapturePic");
  DebugPrint("%s finished capture", "CapturePicture");
  return written == 0 ? 1 : 0;
}
