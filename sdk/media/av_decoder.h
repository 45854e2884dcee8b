// Opening and feeding libavcodec video decoders the way the media engine
// uses them.
#pragma once

#include <cstdint>
#include <functional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// An open decoder set for low delay: every picture leaves the decoder as
// soon as its packet went in (no frame threading; slice threads only).
// nullptr when the codec is missing or does not open; `what` names it in
// the log ("H264", "MJPEG"). `threads` 0: as many slice threads as cores.
AVCodecContext* OpenLowDelayDecoder(int codec_id, const char* what, int threads = 0);

// Slice threads worth having for pictures of this size: one up to VGA (a
// thread per core there costs memory and threads and gains nothing), two up
// to 720p, and one per core (0) above.
int SliceThreadsForPicture(int width, int height);

// Sends one packet and hands every picture that comes out to `on_picture`.
// Returns the number of pictures, or -1 when the decoder refused the packet.
// `data` must be followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes.
int DecodePacket(AVCodecContext* context, AVPacket* packet, AVFrame* picture, uint8_t* data, int size,
                 const std::function<void(const AVFrame*)>& on_picture);
