/*
 * Turns frames offered on the caller's thread into queued bytes, and writes them out from a writer
 * thread. InputFrame checks the header, takes mutex_ and routes the frame by mode to
 * QueueRecordFrame or QueueDownloadFrame. Both copy the whole frame into the ring buffer and wake
 * the writer. The writer's DrainQueue reads frames back, and WriteFrame sends audio through ADPCM
 * decoding and AAC encoding, video into MP4 samples, and record data raw into the download file. A
 * Start call only arms a mode; the first suitable frame makes the file, and CloseFile stops the
 * writer, drains what is left, finishes the file and returns to idle.
 */
#include "sdk/media/mp4_encoder.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "base/log.h"
#include "sdk/common/media_frame.h"
#include "sdk/media/adpcm.h"
#include "sdk/media/audio_decode.h"
#include "sdk/media/frame_input.h"
#include "sdk/media/h264_nal.h"
#include "sdk/media/h264_probe.h"

namespace {

bool IsVideo(uint8_t type) { return type == kFrameH264I || type == kFrameH264P; }

// strnlen reads at most 256 characters, so a 255-character path passes and a 256-character one is
// refused without scanning further; the callers refuse empty paths separately.
bool ValidPath(const char* path) { return path && strnlen(path, CMP4Encoder::kMaxPathLength + 1) <= CMP4Encoder::kMaxPathLength; }

}  // namespace

// Only stores the capacity: MakeQueue allocates the queue and the frame buffer at the first start.
CMP4Encoder::CMP4Encoder(int queue_bytes) : queue_capacity_(queue_bytes) {}

// Finishes any open file as an explicit CloseFile would, writer stop and final drain included.
CMP4Encoder::~CMP4Encoder() { CloseFile(); }

int CMP4Encoder::StartRecord(const char* path, int width, int height, int frame_rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A recording whose file is open keeps going into it; one still waiting for its key frame may be
  // re-armed here with a new path and frame rate.
  if (file_open_ && mode_ == Mode::kRecord) return -1;
  // Width and height are only range-checked: CreateFile is given the picture size probed from the
  // first key frame, not these arguments.
  if (!ValidPath(path) || path[0] == '\0' || width < 1 || height < 1 || frame_rate < 1) return 0;
  if (mode_ == Mode::kDownload || !MakeQueue()) return 0;
  mode_ = Mode::kRecord;
  path_ = path;
  frame_rate_ = frame_rate;
  file_open_ = false;
  skipping_ = false;
  return 1;
}

int CMP4Encoder::StartDownload(const char* path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Refused while any file is open. An armed recording that has no file yet is simply replaced by
  // the download, because the mode is overwritten.
  if (!ValidPath(path) || path[0] == '\0' || file_open_ || !MakeQueue()) return 0;
  mode_ = Mode::kDownload;
  path_ = path;
  frame_rate_ = kDownloadFrameRate;
  // Failure flags and byte counts are cleared so a new download does not inherit an earlier loss.
  download_failed_ = false;
  write_failed_ = false;
  download_bytes_ = 0;
  written_bytes_ = 0;
  return 1;
}

// The queue is made once per instance; if either allocation fails, queue_made_ stays false and the
// next start tries again.
bool CMP4Encoder::MakeQueue() {
  if (queue_made_) return true;
  try {
    frame_data_.reset(new uint8_t[kMaxFrameSize]);
  } catch (const std::bad_alloc&) {
    return false;
  }
  queue_made_ = queue_.Create(queue_capacity_) == 1;
  return queue_made_;
}

bool CMP4Encoder::downloading() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_ == Mode::kDownload;
}

void CMP4Encoder::AbandonDownload() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only flags the download: the file stays open until CloseFile, which then returns 0.
  if (mode_ == Mode::kDownload) download_failed_ = true;
}

int CMP4Encoder::InputFrame(const uint8_t* frame, int length) {
  MediaFrameHeader header;
  if (!ReadWholeFrameHeader(frame, length, &header)) return kDropped;
  // The queued unit is the whole frame, header included, so the writer can read the type again
  // from its copy.
  const uint32_t size = static_cast<uint32_t>(kMediaFrameHeaderSize) + header.len;
  const uint8_t* payload = frame + kMediaFrameHeaderSize;
  std::lock_guard<std::mutex> lock(mutex_);
  switch (mode_) {
    case Mode::kRecord:
      return QueueRecordFrame(frame, size, header.type, payload, header.len);
    case Mode::kDownload:
      if (header.type != kFrameRecordData) return kDropped;  // only record data belongs in the file
      return QueueDownloadFrame(frame, size, header.len);
    case Mode::kIdle:
      break;
  }
  return kDropped;
}

int CMP4Encoder::QueueRecordFrame(const uint8_t* frame, uint32_t size, uint8_t type, const uint8_t* payload,
                                  uint32_t len) {
  const bool audio = type == kFrameAudio;
  if (audio ? len != CAudioDecodeAdpcm::kFramePayload : !IsVideo(type)) return kDropped;
  // Only a frame that starts a clean picture lets video (re)start.
  const bool key = type == kFrameH264I && ScanKeyFrame(payload, len).starts_clean();
  if (!file_open_) {
    if (!key) return 1;  // recordings begin with a key frame; audio before it goes too
    // The scan is repeated to get the parameter sets. If the avcC record or the size probe fails,
    // file_open_ stays false and the next clean key frame tries again; the same holds when
    // CreateFile fails.
    const KeyFrameInfo info = ScanKeyFrame(payload, len);
    const std::vector<uint8_t> avcc = BuildAvcDecoderConfig(info.sps, info.sps_size, info.pps, info.pps_size);
    int width = 0, height = 0;
    if (avcc.empty() || !ProbeH264PictureSize(payload, static_cast<int>(len), &width, &height)) {
      DebugPrint("mp4 writer decode failed. %s\n", path_.c_str());
      return kDropped;
    }
    if (!CreateFile(width, height, avcc)) {
      DebugPrint("create mp4 file failed. %s\n", path_.c_str());
      return kDropped;
    }
  }
  if (!audio && skipping_ && !key) {
    ++video_dropped_;
    return kDropped;
  }
  const int written = queue_.Write(frame, static_cast<int>(size));
  if (written <= 0) {
    // A lost video frame, key frames included, breaks the references of the
    // frames after it: video resumes at the next key frame.
    if (audio) {
      ++audio_dropped_;
    } else {
      ++video_dropped_;
      skipping_ = true;
    }
    return kDropped;
  }
  // Cleared only once the key frame is really in the queue; a key frame refused by a full queue
  // keeps the skip going.
  if (key) skipping_ = false;
  NoteQueued();
  return written;
}

int CMP4Encoder::QueueDownloadFrame(const uint8_t* frame, uint32_t size, uint32_t len) {
  // Once the download has failed or been abandoned, every further frame gets kFailed and never
  // reaches the queue.
  if (download_failed_ || write_failed_) return kFailed;
  if (!file_open_) {
    // The raw file is opened on the caller's thread under mutex_, so download_file_ is set before
    // the writer is started.
    download_file_ = fopen(path_.c_str(), "wb");
    if (!download_file_) {
      DebugPrint("create binary file for write mp4 record failed. %s\n", path_.c_str());
      download_failed_ = true;
      return kFailed;
    }
    file_open_ = true;
    // If the writer does not start, frames only pile up until the queue is full; CloseFile still
    // writes whatever the queue holds.
    if (!writer_.Start(&CMP4Encoder::WriterMain, this, "mp4-writer")) DebugPrint("recorder writer thread did not start");
  }
  const int written = queue_.Write(frame, static_cast<int>(size));
  if (written <= 0) return kDropped;
  // download_bytes_ counts payload taken into the queue, while written_bytes_ counts what the
  // writer actually put into the file.
  download_bytes_ += len;
  NoteQueued();
  return written;
}

void CMP4Encoder::NoteQueued() {
  ++frames_queued_;
  const int used = queue_.Used();
  // Only callers holding mutex_ store high_water_, so this load-then-store cannot overwrite a
  // higher value.
  if (used > high_water_.load(std::memory_order_relaxed)) high_water_.store(used, std::memory_order_relaxed);
  writer_.Wake();
}

bool CMP4Encoder::CreateFile(int width, int height, const std::vector<uint8_t>& avcc) {
  DebugPrint("------------------CMP4Encoder::CreateFile(int width, int height)");
  // The counters are per file: they restart each time a recording's file is made.
  written_bytes_ = 0;
  audio_packets_ = 0;
  video_samples_ = 0;
  frames_queued_ = video_dropped_ = audio_dropped_ = 0;
  high_water_ = 0;
  // The encoder is opened first because Mp4File describes the audio track from its context; if the
  // file cannot be made, the encoder is closed again.
  if (!aac_.OpenEncoder(kAudioSampleRate, 1, 16)) {
    DebugPrint("OpenEncoder AAC failed.\n");
    return false;
  }
  if (!mp4_.Create(path_, width, height, frame_rate_, avcc, aac_.context())) {
    aac_.Close();
    return false;
  }
  file_open_ = true;
  skipping_ = false;
  if (!writer_.Start(&CMP4Encoder::WriterMain, this, "mp4-writer")) DebugPrint("recorder writer thread did not start");
  return true;
}

int CMP4Encoder::CloseFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The writer stops between two frames; what it left is written here, so a
  // stop never loses a frame that was already taken.
  writer_.Stop();
  // With false, DrainQueue ignores the writer's state and reads until the queue is empty.
  if (queue_made_) DrainQueue(false);
  bool lost = false;
  if (mp4_.is_open()) {
    // Flushing writes the AAC frames the encoder still holds before the trailer; packets that fail
    // to write are not counted.
    aac_.Flush([this](AVPacket* packet) {
      if (mp4_.WriteAudio(packet)) {
        written_bytes_ += packet->size;
        ++audio_packets_;
      }
    });
    if (!mp4_.Close()) DebugPrint("mp4 file %s was not finished", path_.c_str());
    aac_.Close();
    DebugPrint("%s file data size:%d\n", "CloseFile", static_cast<int>(written_bytes_.load()));
  }
  if (download_file_) {
    // A failing fclose means buffered data may not have reached the file, so the download counts
    // as lost.
    if (fclose(download_file_) != 0) write_failed_ = true;
    download_file_ = nullptr;
  }
  // Only a download can be lost. A recording returns 1 whenever any byte was written; a download
  // with one failed fwrite returns 0 even though written_bytes_ is nonzero.
  if (mode_ == Mode::kDownload) lost = download_failed_ || write_failed_;
  // The queue is emptied but kept for the next start.
  if (queue_made_) queue_.Reset();
  mode_ = Mode::kIdle;
  file_open_ = false;
  skipping_ = false;
  return written_bytes_.load() != 0 && !lost ? 1 : 0;
}

RecorderStats CMP4Encoder::Stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  RecorderStats s;
  s.frames_queued = frames_queued_;
  s.video_dropped = video_dropped_;
  s.audio_dropped = audio_dropped_;
  s.queue_high_water = high_water_.load();
  s.queue_capacity = queue_capacity_;
  s.video_samples = video_samples_.load();
  s.audio_packets = audio_packets_.load();
  s.written_bytes = written_bytes_.load();
  return s;
}

// ---- writer ----------------------------------------------------------------

void CMP4Encoder::WriterMain(void* self) { static_cast<CMP4Encoder*>(self)->ProcessWrite(); }

// Runs on the writer thread until WaitForWork returns false; each wake drains everything queued so
// far.
void CMP4Encoder::ProcessWrite() {
  while (writer_.WaitForWork()) DrainQueue(true);
}

// With while_running true the loop quits as soon as the worker is asked to stop, and leaves the
// rest to CloseFile's drain with false.
void CMP4Encoder::DrainQueue(bool while_running) {
  uint8_t* frame = frame_data_.get();
  while (!while_running || writer_.running()) {
    const int length = queue_.ReadFrame(frame, kMaxFrameSize);
    if (length <= 0) {
      if (queue_.Used() > 0) continue;  // an empty frame was taken
      return;
    }
    WriteFrame(frame, length);
  }
}

// Record data goes to the download file only while it is open and no write has failed; after the
// first short fwrite, later record data is discarded and CloseFile reports the loss. Every other
// type not handled here is written as video.
void CMP4Encoder::WriteFrame(const uint8_t* frame, int length) {
  const MediaFrameHeader header = ReadMediaFrameHeader(frame);
  const uint8_t* payload = frame + kMediaFrameHeaderSize;
  // length is never below the header size, because every queued frame was built from a checked
  // header plus its payload.
  const uint32_t len = static_cast<uint32_t>(length) - static_cast<uint32_t>(kMediaFrameHeaderSize);
  switch (header.type) {
    case kFrameAudio:
      WriteAudio(payload, len);
      break;
    case kFrameRecordData:
      if (download_file_ && !write_failed_) {
        if (fwrite(payload, 1, len, download_file_) == len) {
          written_bytes_ += len;
        } else {
          DebugPrint("download write to %s failed", path_.c_str());
          write_failed_ = true;
        }
      }
      break;
    default:
      WriteVideo(payload, len);
      break;
  }
}

void CMP4Encoder::WriteAudio(const uint8_t* adpcm, uint32_t len) {
  // Dropped unless the file is open, the block has the fixed ADPCM size, and the encoder wants
  // exactly twice that many samples, so each block fills one whole encoder frame.
  if (!mp4_.is_open() || len != CAudioDecodeAdpcm::kFramePayload || aac_.input_samples() != static_cast<int>(len * 2)) {
    return;
  }
  int16_t pcm[CAudioDecodeAdpcm::kFramePayload * 2];
  AdpcmDecodeBlock(adpcm, len, pcm);
  // 1,024 samples: one AAC-LC frame. A packet that cannot be written is skipped.
  aac_.Encode(pcm, [this](AVPacket* packet) {
    if (mp4_.WriteAudio(packet)) {
      written_bytes_ += packet->size;
      ++audio_packets_;
    }
  });
}

void CMP4Encoder::WriteVideo(const uint8_t* payload, uint32_t len) {
  if (!mp4_.is_open() || len == 0) return;
  // All slices of one picture make one sample; only IDR pictures are sync
  // samples, since a decoder can start only there.
  sample_.clear();
  // The returned flag makes the sample a sync sample; an empty sample means no slice was found, so
  // nothing is written.
  const bool idr = AppendSlicesAsSample(payload, len, &sample_);
  if (sample_.empty()) return;
  if (!mp4_.WriteVideo(sample_.data(), sample_.size(), idr)) {
    DebugPrint("Write I,P frame failed\n");
    return;
  }
  // Counts the incoming payload length, not the size of the rebuilt sample.
  written_bytes_ += len;
  ++video_samples_;
}
