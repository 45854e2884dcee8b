// libFuzzer target for the camera's P2P media, alarm and playback readers
// as the link runs them: the input is records of a channel byte (0 live
// video, 1 live audio, 2 playback, 3 alarms; taken modulo 4), a 16-bit
// little-endian length and that many bytes, which together make each
// channel's stream. A real P2P camera link reads the streams on its reader
// threads: 32-byte frame headers with their lengths (a frame over its
// reader's limit read past), and alarm messages behind their command
// headers; the callbacks check every frame and alarm they are handed
// (camera_p2p_link.h).
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>

#include "tools/fuzz/camera_p2p_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::CameraP2pRun run(qvt::fuzz::kCameraKeyWordDid, /*wants_playback=*/true);
  qvt::fuzz::FeedRecords(run.p2p(), data, size,
                         {kP2pChannelVideo, kP2pChannelAudio, kP2pChannelPlayback, kP2pChannelAlarm});
  run.Run();
  return 0;
}
