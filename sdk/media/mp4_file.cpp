#include "sdk/media/mp4_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/log.h"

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
  if (avformat_write_header(context_, nullptr) < 0) {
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
  // Not reference-counted: the muxer writes the bytes before it returns.
  packet_->data = const_cast<uint8_t*>(sample);
  packet_->size = static_cast<int>(size);
  packet_->stream_index = 0;
  packet_->pts = packet_->dts = video_samples_ * sample_duration_;
  packet_->duration = sample_duration_;
  packet_->flags = key ? AV_PKT_FLAG_KEY : 0;
  av_packet_rescale_ts(packet_, AVRational{1, kVideoTimeScale}, video->time_base);
  const int result = av_write_frame(context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (result < 0) return false;
  ++video_samples_;
  return true;
}

bool Mp4File::WriteAudio(AVPacket* packet) {
  if (!context_ || !packet) return false;
  packet->stream_index = 1;
  packet->flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(packet, AVRational{1, audio_rate_}, context_->streams[1]->time_base);
  return av_write_frame(context_, packet) >= 0;
}

bool Mp4File::Close() {
  if (!context_) return false;
  bool ok = av_write_trailer(context_) >= 0;
  ok = avio_closep(&context_->pb) >= 0 && ok;
  avformat_free_context(context_);
  context_ = nullptr;
  av_packet_free(&packet_);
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
