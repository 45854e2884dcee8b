// The recorder of a play instance. While recording it turns the live
// stream's frames into an MP4 file (H.264 as it comes, the ADPCM audio
// re-encoded as AAC-LC); while downloading it writes record-file data frames
// raw into a file. The caller's thread only queues frames; the recorder's own
// writer thread writes them, so file writing never stalls the stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/common/ring_buffer.h"
#include "sdk/media/aac_encoder.h"
#include "sdk/media/mp4_file.h"
#include "sdk/media/worker.h"

// What the recorder did with the frames of the current file.
struct RecorderStats {
  uint64_t frames_queued = 0;
  uint64_t video_dropped = 0;  // refused by a full queue, or skipped up to the next key frame
  uint64_t audio_dropped = 0;
  int queue_high_water = 0;  // most bytes the queue held at once
  int queue_capacity = 0;
  int64_t video_samples = 0;
  int64_t audio_packets = 0;
  int64_t written_bytes = 0;
};

class CMP4Encoder {
 public:
  static constexpr int kQueueBytes = 5242880;
  static constexpr size_t kMaxPathLength = 255;
  static constexpr int kDownloadFrameRate = 15;
  static constexpr int kAudioSampleRate = 8000;

  // InputFrame results besides bytes queued.
  static constexpr int kDropped = 0;   // refused; a download may offer it again
  static constexpr int kFailed = -1;   // the download cannot go on: offering again is useless

  explicit CMP4Encoder(int queue_bytes = kQueueBytes);
  ~CMP4Encoder();
  CMP4Encoder(const CMP4Encoder&) = delete;
  CMP4Encoder& operator=(const CMP4Encoder&) = delete;

  // Arms a recording: 1; -1 when an MP4 file is open (recording goes on into
  // it); 0 for a null path, one longer than 255 characters, a number below 1,
  // or a download in progress. The file is made at the first I-frame that
  // carries the parameter sets and an IDR picture.
  int StartRecord(const char* path, int width, int height, int frame_rate);
  // Arms a raw download: 1; 0 for a null or too long path, or while a file
  // is open. The file is made at the first record-data frame.
  int StartDownload(const char* path);

  // Offers one frame (header and payload, `length` bytes). Recording: bytes
  // queued; 1 for a frame dropped before the file exists (recordings begin
  // with a key frame); 0 when dropped (full queue, skipping to a key frame, a
  // frame of a kind not recorded) or when making the file failed. Download:
  // bytes queued; kDropped when the queue is full; kFailed when the file
  // cannot be made or written.
  int InputFrame(const uint8_t* frame, int length);

  // Writes every frame still queued, then closes the file and disarms. 1
  // when anything was written (and, for a download, nothing was lost); else 0.
  int CloseFile();

  // Gives up the download: later frames are refused with kFailed, so the
  // file keeps a gap-free beginning, and CloseFile reports the loss.
  void AbandonDownload();
  // Payload bytes of record data taken into the current download.
  uint64_t download_bytes() const { return download_bytes_.load(); }
  bool downloading() const;
  RecorderStats Stats() const;

 private:
  enum class Mode { kIdle, kRecord, kDownload };

  int QueueRecordFrame(const uint8_t* frame, uint32_t size, uint8_t type, const uint8_t* payload, uint32_t len);
  int QueueDownloadFrame(const uint8_t* frame, uint32_t size, uint32_t len);
  bool MakeQueue();  // under mutex_
  bool CreateFile(int width, int height, const std::vector<uint8_t>& avcc);
  void NoteQueued();

  // Writer side: the writer thread, or CloseFile once that has ended.
  static void WriterMain(void* self);
  void ProcessWrite();
  void WriteFrame(const uint8_t* frame, int length);
  void WriteAudio(const uint8_t* adpcm, uint32_t len);
  void WriteVideo(const uint8_t* payload, uint32_t len);
  void DrainQueue(bool while_running);

  mutable std::mutex mutex_;  // the caller's side: mode, file creation, queueing, closing
  Mode mode_ = Mode::kIdle;
  std::string path_;
  int frame_rate_ = 0;
  bool file_open_ = false;  // mCreateFile
  bool skipping_ = false;   // video waits for the next key frame
  bool download_failed_ = false;

  CRingBuffer queue_;  // made at the first start: most instances never record
  const int queue_capacity_;
  bool queue_made_ = false;
  WakeableWorker writer_;
  std::unique_ptr<uint8_t[]> frame_data_;  // mFrameData: one frame taken from the queue
  std::vector<uint8_t> sample_;            // one video sample, reused
  Mp4File mp4_;
  CAacEncoder aac_;
  FILE* download_file_ = nullptr;
  std::atomic<bool> write_failed_{false};  // a download write failed

  std::atomic<uint64_t> download_bytes_{0};
  std::atomic<int64_t> written_bytes_{0};
  std::atomic<int64_t> audio_packets_{0};
  std::atomic<int64_t> video_samples_{0};
  uint64_t frames_queued_ = 0;  // under mutex_, as are the two below
  uint64_t video_dropped_ = 0;
  uint64_t audio_dropped_ = 0;
  std::atomic<int> high_water_{0};
};
