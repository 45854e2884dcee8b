// libFuzzer target for the camera's P2P command channel as the link reads
// it: the input is the first byte (bit 0: the camera's DID derives the
// command key, else the key word keys it) and then the bytes the camera
// sends on channel 0. A real P2P camera link reads them on its answer
// reader: 8-byte headers with their start codes, the length extension of
// the picture and record-list answers, bodies under AES, answers too long
// to keep read past; every answer goes to the dispatcher and on to the
// callbacks, which check what they are handed (camera_p2p_link.h). The
// link's login check and command sender run beside it as they do on a
// phone.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>

#include "tools/fuzz/camera_p2p_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::InputReader in(data, size);
  const uint8_t options = in.Byte();
  qvt::fuzz::CameraP2pRun run((options & 1) ? qvt::fuzz::kCameraDerivedKeyDid : qvt::fuzz::kCameraKeyWordDid,
                              /*wants_playback=*/false);
  run.p2p().Feed(kP2pChannelCommand, in.Rest(), in.Left());
  run.Run();
  return 0;
}
