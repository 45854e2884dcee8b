// libFuzzer target for the WVR's P2P channel loops as the link runs them:
// the input is records of a channel byte (0 answers, 1 live video, 2 live
// audio, 3 playback, 4 alarms; taken modulo 5), a 16-bit little-endian
// length and that many bytes, which together make each channel's stream. A
// real P2P WVR link reads them on its reader threads: the 20-byte message
// headers of answers and alarms (bodies over their limits read past),
// 32-byte frame headers with their lengths, playback paced by its frame
// times; answers go to the dispatcher and every result to the callbacks,
// which check what they are handed. The login check and the command sender
// run beside them as on a phone.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "sdk/common/media_frame.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_packet.h"
#include "sdk/wvr/nas_records.h"
#include "sdk/wvr/p2p_nas.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/scripted_p2p.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "wvr p2p", what); }

void Touch(const void* bytes, int length) {
  volatile uint8_t sum = 0;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (int i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
}

// The link, with the numbers of its reader threads in reach.
class Link final : public CAPP2pNas {
 public:
  using CAPP2pNas::CAPP2pNas;
  static constexpr int kReaders[] = {kRecvWorker, kVideoWorker, kAudioWorker, kPlaybackWorker, kAlarmWorker};
};

void OnStatus(int status, void*) { Check(status >= -1, "a connection status"); }
void OnMode(int mode, void*) { Check(mode == 6 || mode == 7, "a P2P mode"); }
void OnAlarm(int, int code, void*) {
  Check(code == 25 || (code >= 32 && code <= 41) || (code >= 64 && code <= 96), "an alarm code");
}
void OnFrame(const void* frame, int length, void* limit) {
  Check(frame && length >= static_cast<int>(kMediaFrameHeaderSize), "a frame holds its header");
  const MediaFrameHeader header = ReadMediaFrameHeader(static_cast<const uint8_t*>(frame));
  Check(header.len > 0 && header.len <= *static_cast<const uint32_t*>(limit), "a frame within its limit");
  Check(kMediaFrameHeaderSize + header.len == static_cast<size_t>(length), "a frame is header and payload");
  Touch(frame, length);
}
void OnGet(int command, void* record, int size, void*) {
  Check(record != nullptr && size > 0, "an answer's record");
  Touch(record, size);
  // At the size of a command that reports under this code.
  bool known = false, sized = false;
  for (const NasCommandInfo& c : NasCommandTable()) {
    if (c.answer != NasAnswerRule::kGetRecord || c.report_code != command) continue;
    known = true;
    sized = sized || size == c.report_size;
  }
  Check(known && sized, "a record of a command's size under its code");
}
void OnSet(int, int result, void*) { Check(result <= 1, "a set result"); }
void OnRecordFile(const tag_STRU_NAS_RECORD_FILE* file, void*) {
  Check(file != nullptr, "a record file");
  Touch(file, sizeof(*file));
}

constexpr uint32_t kVideoLimit = CAPP2pNas::kMaxVideoPayload;
constexpr uint32_t kAudioLimit = CAPP2pNas::kMaxAudioPayload;
constexpr uint32_t kPlaybackLimit = CAPP2pNas::kMaxPlaybackPayload;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::QuickClock clock;
  qvt::fuzz::ScriptedP2p p2p;
  qvt::fuzz::FeedRecords(p2p, data, size,
                         {kP2pChannelCommand, kP2pChannelVideo, kP2pChannelAudio, kP2pChannelPlayback,
                          kP2pChannelAlarm});
  loginInfo login{};
  snprintf(login.szUser, sizeof(login.szUser), "admin");
  snprintf(login.szPwd, sizeof(login.szPwd), "secret");
  snprintf(login.szDid, sizeof(login.szDid), "WVRS-000001-QVTQA");
  auto link = std::make_unique<Link>(&login, &clock, &p2p);
  link->SetEventCallback(&OnStatus, nullptr);
  link->SetP2pModeCallback(&OnMode, nullptr);
  link->SetAlarmCallback(&OnAlarm, nullptr);
  link->SetVideoCallback(&OnFrame, const_cast<uint32_t*>(&kVideoLimit));
  link->SetAudioCallback(&OnFrame, const_cast<uint32_t*>(&kAudioLimit));
  link->SetPlaybackCallback(&OnFrame, const_cast<uint32_t*>(&kPlaybackLimit));
  link->SetParamCallbacks(&OnGet, &OnSet, nullptr);
  link->SetSearchRecordCallback(&OnRecordFile, nullptr);
  link->Start();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    bool all = true;
    for (int w : Link::kReaders) all = all && link->WorkerEnded(w);
    if (all) break;
    Check(std::chrono::steady_clock::now() < limit, "the readers end with their streams");
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  link->Stop();
  return 0;
}
