#include "sdk/media/mp4_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/log.h"

namespace {

// Fragments cut by this writer alone (frag_custom); no samples in the moov,
// which comes with the first fragment so that it carries the edit lists
// (the AAC encoder's priming); data offsets relative to each moof.
constexpr char kMovFlags[] = "frag_custom+empty_moov+delay_moov+default_base_moof";
constexpr uint32_t kVideoTrackId = 1;  // the muxer numbers tracks from 1 in stream order

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool ReadAt(int fd, uint8_t* to, size_t size, off_t at) {
  return pread(fd, to, size, at) == static_cast<ssize_t>(size);
}

// The muxer's index lists the first sample of every fragment of a track.
// Takes the track's entries at `times` (ascending) out of it: those
// fragments start inside a group of pictures, where a player that seeks
// there cannot decode. The index keeps its size (a free box takes the room
// of the entries), so the file is only overwritten in place. False when the index could not be
// read as this muxer writes it; the file is then left as it is.
bool DropIndexEntries(const std::string& path, uint32_t track_id, const std::vector<int64_t>& times) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  uint8_t mfro[16];
  bool ok = fstat(fd, &st) == 0 && st.st_size >= 16 && ReadAt(fd, mfro, sizeof mfro, st.st_size - 16) &&
            Be32(mfro) == 16 && memcmp(mfro + 4, "mfro", 4) == 0;
  const uint32_t mfra_size = ok ? Be32(mfro + 12) : 0;
  std::vector<uint8_t> mfra;
  ok = ok && mfra_size >= 24 && static_cast<off_t>(mfra_size) <= st.st_size && mfra_size <= (1u << 26);
  if (ok) {
    mfra.resize(mfra_size);
    ok = ReadAt(fd, mfra.data(), mfra.size(), st.st_size - mfra_size) && Be32(mfra.data()) == mfra_size &&
         memcmp(mfra.data() + 4, "mfra", 4) == 0;
  }
  bool found = false;
  for (size_t at = 8; ok && !found && at + 8 <= mfra.size();) {
    uint8_t* box = mfra.data() + at;
    const uint32_t size = Be32(box);
    if (size < 8 || size > mfra.size() - at) {
      ok = false;
      break;
    }
    if (memcmp(box + 4, "tfra", 4) == 0 && size >= 24 && Be32(box + 12) == track_id) {
      found = true;
      const bool wide = box[8] == 1;  // 64-bit times and offsets
      const uint32_t lengths = Be32(box + 16);
      const size_t entry = (wide ? 16 : 8) + ((lengths >> 4) & 3) + ((lengths >> 2) & 3) + (lengths & 3) + 3;
      const uint32_t count = Be32(box + 20);
      if (count > (size - 24) / entry) {
        ok = false;
        break;
      }
      size_t kept = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = box + 24 + i * entry;
        const int64_t time = wide ? static_cast<int64_t>((uint64_t{Be32(e)} << 32) | Be32(e + 4)) : Be32(e);
        if (std::binary_search(times.begin(), times.end(), time)) continue;
        memmove(box + 24 + kept * entry, e, entry);
        ++kept;
      }
      if (kept == count) break;
      const uint32_t tfra_size = static_cast<uint32_t>(24 + kept * entry);
      PutBe32(box, tfra_size);
      PutBe32(box + 20, static_cast<uint32_t>(kept));
      uint8_t* free_box = box + tfra_size;  // at least one entry (19 bytes) was taken out
      memset(free_box, 0, size - tfra_size);
      PutBe32(free_box, size - tfra_size);
      memcpy(free_box + 4, "free", 4);
      ok = pwrite(fd, box, size, st.st_size - mfra_size + static_cast<off_t>(at)) == static_cast<ssize_t>(size);
    }
    at += size;
  }
  ok = close(fd) == 0 && ok && found;
  return ok;
}

}  // namespace

Mp4File::~Mp4File() {
  if (context_) Close();
}

bool Mp4File::Create(const std::string& path, int width, int height, int frame_rate, const std::vector<uint8_t>& avcc,
                     const AVCodecContext* audio) {
  if (context_) Close();
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || frame_rate < 1 || avcc.empty() || !audio) {
    DebugPrint("Create mp4file %s fialed.\n", path.c_str());
    return false;
  }
  path_ = path;
  sample_duration_ = std::max(1, kVideoTimeScale / frame_rate);
  audio_rate_ = audio->sample_rate;
  video_samples_ = 0;
  fragment_ = Fragment{};
  moov_written_ = false;
  unkeyed_starts_.clear();
  if (avformat_alloc_output_context2(&context_, nullptr, "mp4", path.c_str()) < 0 || !context_ ||
      !(packet_ = av_packet_alloc())) {
    DebugPrint("Create mp4file %s fialed.\n", path.c_str());
    Discard();
    return false;
  }

  AVStream* video = avformat_new_stream(context_, nullptr);
  if (!video) {
    DebugPrint("add video track fialed.\n");
    Discard();
    return false;
  }
  video->time_base = AVRational{1, kVideoTimeScale};
  video->avg_frame_rate = AVRational{frame_rate, 1};
  AVCodecParameters* vp = video->codecpar;
  vp->codec_type = AVMEDIA_TYPE_VIDEO;
  vp->codec_id = AV_CODEC_ID_H264;
  vp->width = width;
  vp->height = height;
  vp->extradata = static_cast<uint8_t*>(av_mallocz(avcc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!vp->extradata) {
    DebugPrint("add video track fialed.\n");
    Discard();
    return false;
  }
  memcpy(vp->extradata, avcc.data(), avcc.size());
  vp->extradata_size = static_cast<int>(avcc.size());

  AVStream* sound = avformat_new_stream(context_, nullptr);
  if (!sound || avcodec_parameters_from_context(sound->codecpar, audio) < 0) {
    DebugPrint("add audio track fialed.");
    Discard();
    return false;
  }
  sound->time_base = AVRational{1, audio_rate_};

  // "file:" keeps a path that looks like "name:..." from naming another protocol.
  if (avio_open(&context_->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0) {
    DebugPrint("Create mp4file %s fialed.\n", path.c_str());
    Discard();
    return false;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", kMovFlags, 0);
  const int header = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (header < 0) {
    DebugPrint("Create mp4file %s fialed.\n", path.c_str());
    Discard();
    return false;
  }
  DebugPrint("Create mp4file %s successfully, %dx%d!\n", path.c_str(), width, height);
  return true;
}

bool Mp4File::WriteVideo(const uint8_t* sample, size_t size, bool key) {
  if (!context_ || !sample || size == 0 || size > INT32_MAX) return false;
  AVStream* video = context_->streams[0];
  const int64_t time = video_samples_ * sample_duration_;
  if ((key && (fragment_.video || fragment_.audio)) ||
      (fragment_.video && time - fragment_.video_start >= int64_t{kFragmentVideoMs} * kVideoTimeScale / 1000)) {
    if (!Cut()) return false;
  }
  // Not reference-counted: the muxer writes the bytes before it returns.
  packet_->data = const_cast<uint8_t*>(sample);
  packet_->size = static_cast<int>(size);
  packet_->stream_index = 0;
  packet_->pts = packet_->dts = time;
  packet_->duration = sample_duration_;
  packet_->flags = key ? AV_PKT_FLAG_KEY : 0;
  av_packet_rescale_ts(packet_, AVRational{1, kVideoTimeScale}, video->time_base);
  const int result = av_write_frame(context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (result < 0) return false;
  if (!fragment_.video) {
    fragment_.video = true;
    fragment_.video_start = time;
    if (!key) unkeyed_starts_.push_back(time);
  }
  ++video_samples_;
  return true;
}

bool Mp4File::WriteAudio(AVPacket* packet) {
  if (!context_ || !packet) return false;
  if (fragment_.audio && packet->dts - fragment_.audio_start >= int64_t{kFragmentAudioMs} * audio_rate_ / 1000 &&
      !Cut()) {
    return false;
  }
  const int64_t time = packet->dts;
  packet->stream_index = 1;
  packet->flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(packet, AVRational{1, audio_rate_}, context_->streams[1]->time_base);
  if (av_write_frame(context_, packet) < 0) return false;
  if (!fragment_.audio) {
    fragment_.audio = true;
    fragment_.audio_start = time;
  }
  return true;
}

bool Mp4File::Cut() {
  fragment_ = Fragment{};
  // A null packet makes the muxer write what it holds; the first one writes
  // only the delayed moov. The flush hands it all to the system at once, so
  // it survives the process.
  for (int flushes = moov_written_ ? 1 : 2; flushes > 0; --flushes) {
    if (av_write_frame(context_, nullptr) < 0) return false;
  }
  moov_written_ = true;
  avio_flush(context_->pb);
  return context_->pb->error >= 0;
}

bool Mp4File::Close() {
  if (!context_) return false;
  bool ok = av_write_trailer(context_) >= 0;
  ok = avio_closep(&context_->pb) >= 0 && ok;
  avformat_free_context(context_);
  context_ = nullptr;
  av_packet_free(&packet_);
  if (ok && !unkeyed_starts_.empty() && !DropIndexEntries(path_, kVideoTrackId, unkeyed_starts_)) {
    DebugPrint("mp4 file %s: random-access index not corrected", path_.c_str());
  }
  return ok;
}

void Mp4File::Discard() {
  if (context_) {
    const bool opened = context_->pb != nullptr;
    avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    if (opened) unlink(path_.c_str());  // a file without a header is no recording
  }
  av_packet_free(&packet_);
}
