/*
 * Wraps libavcodec's AAC encoder. OpenEncoder sets up a context, a reusable frame and a reusable
 * packet. Encode converts interleaved 16-bit PCM into the frame's float planes, stamps it and
 * sends it; Drain then hands every ready packet to the sink. Flush sends the end-of-stream signal
 * and drains what remains. Close frees all three objects and resets the time stamp; it runs before
 * each open and after a failed one, so a failed open leaves the encoder closed.
 */
#include "sdk/media/aac_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "base/log.h"

CAacEncoder::~CAacEncoder() { Close(); }

void CAacEncoder::Close() {
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  next_pts_ = 0;
}

int CAacEncoder::OpenEncoder(int sample_rate, int channels, int bits) {
  DebugPrint("---------CAacEncoder::OpenEncoder----------");
  Close();
  if (sample_rate <= 0 || channels < 1 || channels > 2 || bits != 16) {
    DebugPrint("----------AAC encoder open Failed.\n");
    return 0;
  }
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  context_ = codec ? avcodec_alloc_context3(codec) : nullptr;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  bool ok = context_ && frame_ && packet_;
  if (ok) {
    context_->sample_rate = sample_rate;
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&context_->ch_layout, channels);
    // The bit rate is per channel, so stereo gets 48000.
    context_->bit_rate = static_cast<int64_t>(kBitRate) * channels;
    context_->profile = FF_PROFILE_AAC_LOW;
    // With a time base of 1 / rate, time stamps count samples.
    context_->time_base = AVRational{1, sample_rate};
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // MP4 keeps the configuration out of band
    // The frame size must be positive, because Encode fills exactly that many samples per channel.
    ok = avcodec_open2(context_, codec, nullptr) >= 0 && context_->frame_size > 0;
  }
  if (ok) {
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = context_->frame_size;
    frame_->sample_rate = sample_rate;
    ok = av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) >= 0 && av_frame_get_buffer(frame_, 0) >= 0;
  }
  if (!ok) {
    DebugPrint("----------AAC encoder open Failed.\n");
    Close();
    return 0;
  }
  DebugPrint("----------AAC encoder open suc.\n");
  return 1;
}

int CAacEncoder::input_samples() const { return context_ ? context_->frame_size : 0; }

int CAacEncoder::Encode(const int16_t* pcm, const PacketSink& sink) {
  if (!context_ || !pcm) return -1;
  // The frame is made writable before it is filled, in case the encoder still refers to the buffer
  // of the previous frame.
  if (av_frame_make_writable(frame_) < 0) return -1;
  const int channels = context_->ch_layout.nb_channels;
  for (int c = 0; c < channels; ++c) {
    float* plane = reinterpret_cast<float*>(frame_->data[c]);
    // Channel c of sample i sits at pcm[i * channels + c]. Scaling by 1/32768 maps -32768 to -1.0.
    // pcm must hold nb_samples * channels values.
    for (int i = 0; i < frame_->nb_samples; ++i) plane[i] = pcm[i * channels + c] * (1.0f / 32768.0f);
  }
  frame_->pts = next_pts_;
  // At 8000 Hz with 1,024-sample frames, the time stamps run 0, 1024, 2048 and so on.
  next_pts_ += frame_->nb_samples;
  if (avcodec_send_frame(context_, frame_) < 0) return -1;
  return Drain(sink);
}

int CAacEncoder::Flush(const PacketSink& sink) {
  if (!context_) return 0;
  // Once flushed, libavcodec takes no more frames until the encoder is opened again.
  if (avcodec_send_frame(context_, nullptr) < 0) return 0;
  return Drain(sink);
}

int CAacEncoder::Drain(const PacketSink& sink) {
  int bytes = 0;
  // The loop ends when receive_packet reports that nothing is ready. Each packet is unreferenced
  // after the sink returns, so the sink must take its own reference to anything it keeps.
  while (avcodec_receive_packet(context_, packet_) == 0) {
    bytes += packet_->size;
    if (sink) sink(packet_);
    av_packet_unref(packet_);
  }
  return bytes;
}
