/*
 * Opens a local media file with libavformat, picks the best video and audio streams and gives each
 * a libavcodec decoder, then decodes on demand. Both decoders share one packet and one frame in
 * Impl, and ReadPacket pulls from the single demuxer while dropping other streams' packets, so
 * decoding pictures and reading the whole audio track each consume the file on their own. Rewind
 * seeks back and resets both decoders between such passes. Pictures become RGB through swscale,
 * and sound becomes signed 16-bit interleaved samples through swresample. Read and decode errors
 * are kept in error_, which failed() tests and Rewind clears.
 */
#include "platform/ui/media_file.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qvt::ui {

namespace {

// Turns a negative libav error code into its text through av_strerror, for the messages put in
// error_.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// One decoded stream: its index in the format context (-1 when absent or unusable), its codec
// context, and the time base and start time used to turn frame timestamps into seconds from the
// start.
struct Decoder {
  int stream = -1;
  AVCodecContext* context = nullptr;
  AVRational time_base{1, 1};
  int64_t start = 0;
  bool flushed = false;  // end of file sent to the decoder

  // avcodec_free_context accepts a null context, so a Decoder that never opened frees nothing.
  ~Decoder() { avcodec_free_context(&context); }

  // Returns false without a message when the file has no stream of `type`, and false with a reason
  // in `error` when no decoder exists or it cannot open. stream goes back to -1 on each failure so
  // has_video/has_audio stay false.
  bool Open(AVFormatContext* format, AVMediaType type, std::string* error) {
    stream = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (stream < 0) return false;
    AVStream* s = format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec) {
      *error = "no decoder for " + std::string(avcodec_get_name(s->codecpar->codec_id));
      stream = -1;
      return false;
    }
    context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, s->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
      *error = "cannot open the " + std::string(codec->name) + " decoder";
      avcodec_free_context(&context);
      stream = -1;
      return false;
    }
    time_base = s->time_base;
    // A missing start time counts as 0. For example, a start of 1000 in a 1/1000 time base makes a
    // timestamp of 1500 land at 0.5 s.
    start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    return true;
  }
};

}  // namespace

// Shared decoding state: the demuxer, one reusable packet and frame for both decoders, the cached
// RGB scaler, and whether the demuxer has reached end of file.
struct MediaFile::Impl {
  AVFormatContext* format = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Decoder video;
  Decoder audio;
  SwsContext* sws = nullptr;
  bool eof = false;

  // Frees the scaler, frame and packet and closes the input; the two Decoder members free their
  // codec contexts afterwards, as members are destroyed.
  ~Impl() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
  }
};

MediaFile::MediaFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaFile::~MediaFile() = default;

std::unique_ptr<MediaFile> MediaFile::Open(const std::filesystem::path& path, std::string* error) {
  std::string ignored;
  // Callers may pass null, in which case messages go to a local string that nobody reads.
  if (!error) error = &ignored;
  auto impl = std::make_unique<Impl>();
  if (!impl->packet || !impl->frame) {
    *error = "out of memory";
    return nullptr;
  }
  int rc = avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    *error = "cannot open " + path.string() + ": " + AvError(rc);
    return nullptr;
  }
  rc = avformat_find_stream_info(impl->format, nullptr);
  if (rc < 0) {
    *error = "cannot read " + path.string() + ": " + AvError(rc);
    return nullptr;
  }
  // Collects the reason either decoder failed; it is shown only when neither track can play. When
  // both fail, the audio reason is the one kept.
  std::string why;
  impl->video.Open(impl->format, AVMEDIA_TYPE_VIDEO, &why);
  impl->audio.Open(impl->format, AVMEDIA_TYPE_AUDIO, &why);
  // A file with just one playable track still opens.
  if (impl->video.stream < 0 && impl->audio.stream < 0) {
    *error = path.string() + " has no playable track" + (why.empty() ? "" : " (" + why + ")");
    return nullptr;
  }
  std::unique_ptr<MediaFile> file(new MediaFile(std::move(impl)));
  AVFormatContext* f = file->impl_->format;
  // Prefers the container duration in AV_TIME_BASE units, so 12,500,000 gives 12.5 s. Otherwise it
  // takes the longest of the chosen streams' durations scaled by their time bases (900000 at
  // 1/90000 is 10 s). It stays 0 when none is known.
  if (f->duration > 0) {
    file->duration_ = static_cast<double>(f->duration) / AV_TIME_BASE;
  } else {
    for (const Decoder* d : {&file->impl_->video, &file->impl_->audio}) {
      if (d->stream < 0) continue;
      const AVStream* s = f->streams[d->stream];
      if (s->duration > 0) file->duration_ = std::max(file->duration_, s->duration * av_q2d(s->time_base));
    }
  }
  return file;
}

bool MediaFile::has_video() const { return impl_->video.stream >= 0; }
bool MediaFile::has_audio() const { return impl_->audio.stream >= 0; }
// Sizes come from the decoder context and are 0 without video.
int MediaFile::width() const { return has_video() ? impl_->video.context->width : 0; }
int MediaFile::height() const { return has_video() ? impl_->video.context->height : 0; }

// Feeds the decoder of `stream` one packet of its own (other streams'
// packets are dropped), or the end of the file. False once nothing is left.
bool MediaFile::ReadPacket(int stream) {
  Impl& m = *impl_;
  // Any stream other than the video one is served by the audio decoder.
  Decoder& d = stream == m.video.stream ? m.video : m.audio;
  // After its end-of-file flush a decoder takes nothing more, so callers stop on false.
  if (d.flushed) return false;
  // Once the demuxer has reported EOF, the loop is skipped and the call goes straight to the flush
  // below. This lets the other decoder still get its own flush.
  while (!m.eof) {
    const int rc = av_read_frame(m.format, m.packet);
    if (rc == AVERROR_EOF) {
      m.eof = true;
      break;
    }
    if (rc < 0) {
      error_ = "reading failed: " + AvError(rc);
      return false;
    }
    // Packets of other streams are dropped here and are lost to their decoder until Rewind.
    if (m.packet->stream_index != stream) {
      av_packet_unref(m.packet);
      continue;
    }
    const int sent = avcodec_send_packet(d.context, m.packet);
    av_packet_unref(m.packet);
    // EAGAIN is not treated as a failure.
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      error_ = "decoding failed: " + AvError(sent);
      return false;
    }
    return true;
  }
  // A null packet puts the decoder into draining mode: receive then returns the buffered frames
  // and finally AVERROR_EOF.
  avcodec_send_packet(d.context, nullptr);
  d.flushed = true;
  return true;
}

std::optional<MediaFile::Picture> MediaFile::NextPicture() {
  Impl& m = *impl_;
  if (!has_video() || failed()) return std::nullopt;
  Decoder& d = m.video;
  // Takes a ready frame, feeds one more packet on EAGAIN, ends on EOF, and records any other
  // error. When ReadPacket returns false the call also ends with nullopt, and failed() tells
  // whether it set error_.
  for (;;) {
    const int rc = avcodec_receive_frame(d.context, m.frame);
    if (rc == 0) break;
    if (rc == AVERROR_EOF) return std::nullopt;
    if (rc != AVERROR(EAGAIN)) {
      error_ = "decoding failed: " + AvError(rc);
      return std::nullopt;
    }
    if (!ReadPacket(d.stream)) return std::nullopt;
  }
  const AVFrame* f = m.frame;
  // Reuses the scaler while the size and source format stay the same; it keeps the size and only
  // converts to RGB24.
  m.sws = sws_getCachedContext(m.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                               AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m.sws) {
    error_ = "cannot convert the pictures";
    return std::nullopt;
  }
  Picture picture;
  picture.image.width = f->width;
  picture.image.height = f->height;
  picture.image.format = PixelFormat::kRgb;
  // Pixels are sized as the image stride times the height, and that single plane and stride are
  // handed to sws_scale.
  picture.image.pixels.resize(picture.image.stride() * static_cast<size_t>(f->height));
  uint8_t* planes[1] = {picture.image.pixels.data()};
  const int strides[1] = {static_cast<int>(picture.image.stride())};
  sws_scale(m.sws, f->data, f->linesize, 0, f->height, planes, strides);
  // A frame without a timestamp counts as the stream start, that is time 0; anything before the
  // start clamps to 0.
  const int64_t pts = f->best_effort_timestamp == AV_NOPTS_VALUE ? d.start : f->best_effort_timestamp;
  picture.time = std::max(0.0, static_cast<double>(pts - d.start) * av_q2d(d.time_base));
  av_frame_unref(m.frame);
  return picture;
}

bool MediaFile::Rewind() {
  Impl& m = *impl_;
  // Seeks across all streams (-1) to the container start, or 0 when unknown, landing at or before
  // it. A failed seek leaves every flag and error_ as they were.
  if (av_seek_frame(m.format, -1, m.format->start_time == AV_NOPTS_VALUE ? 0 : m.format->start_time,
                    AVSEEK_FLAG_BACKWARD) < 0) {
    return false;
  }
  // Clears the EOF and draining flags and the decoders' buffered frames so both tracks can be
  // decoded again from the start.
  m.eof = false;
  for (Decoder* d : {&m.video, &m.audio}) {
    if (!d->context) continue;
    avcodec_flush_buffers(d->context);
    d->flushed = false;
  }
  error_.clear();
  return true;
}

std::optional<Pcm> MediaFile::ReadAllAudio() {
  Impl& m = *impl_;
  if (!has_audio() || failed()) return std::nullopt;
  AVCodecContext* c = m.audio.context;
  Pcm pcm;
  pcm.sample_rate = c->sample_rate;
  // Output is mono or stereo: more than two channels are mixed down to two, and a layout reporting
  // 0 channels counts as 1.
  pcm.channels = std::min(2, std::max(1, c->ch_layout.nb_channels));
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, pcm.channels);
  SwrContext* swr = nullptr;
  // The rate is the same in and out, so swresample only changes the sample format and the channel
  // layout.
  if (swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, c->sample_rate, &c->ch_layout, c->sample_fmt,
                          c->sample_rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    error_ = "cannot convert the sound";
    return std::nullopt;
  }
  // The loop ends at AVERROR_EOF after the flush, when ReadPacket gives false, or on any other
  // receive error.
  for (;;) {
    const int rc = avcodec_receive_frame(c, m.frame);
    if (rc == AVERROR(EAGAIN)) {
      if (!ReadPacket(m.audio.stream)) break;
      continue;
    }
    if (rc < 0) break;
    // Grows the buffer by the per-channel bound from swr_get_out_samples, converts into the tail,
    // then trims to the samples actually made. For example, a room of 1024 in stereo adds 2048
    // int16 slots.
    const int room = swr_get_out_samples(swr, m.frame->nb_samples);
    const size_t at = pcm.samples.size();
    pcm.samples.resize(at + static_cast<size_t>(std::max(0, room) * pcm.channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.samples.data() + at)};
    const int made = swr_convert(swr, out, room, const_cast<const uint8_t**>(m.frame->extended_data), m.frame->nb_samples);
    pcm.samples.resize(at + static_cast<size_t>(std::max(0, made) * pcm.channels));
    av_frame_unref(m.frame);
  }
  swr_free(&swr);
  // A read or decode error recorded by ReadPacket discards the partial track.
  if (failed()) return std::nullopt;
  return pcm;
}

}  // namespace qvt::ui
