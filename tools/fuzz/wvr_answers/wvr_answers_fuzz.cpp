// libFuzzer target for the WVR's answer texts: the input picks a command of
// the table, the rest is the answer. It goes where the dispatcher sends it:
// a record parser (into a record of exactly the row's size), the record-file
// list or the result checks. The first bytes also go through the P2P
// message header, answer-code and alarm-type readers.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_p2p_protocol.h"
#include "sdk/wvr/nas_packet.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "wvr answers", what); }

const std::vector<const NasCommandInfo*>& TextAnswerCommands() {
  static const std::vector<const NasCommandInfo*> commands = [] {
    std::vector<const NasCommandInfo*> out;
    for (const NasCommandInfo& c : NasCommandTable()) {
      if (c.answer != NasAnswerRule::kDrop) out.push_back(&c);
    }
    return out;
  }();
  return commands;
}

struct ListState {
  int next = 1;
  int total = -1;
};

void OnRecordFile(const tag_STRU_NAS_RECORD_FILE* file, void* context) {
  auto* state = static_cast<ListState*>(context);
  Check(file != nullptr, "a record file is given");
  Check(strnlen(file->name, sizeof(file->name)) < sizeof(file->name), "a record file name is terminated");
  if (state->total < 0) state->total = file->total;
  Check(file->total == state->total && file->total > 0 && file->total <= kNasMaxRecordFiles,
        "one total within the limit");
  Check(file->number == state->next++ && file->number <= file->total, "record files come in order");
}

}  // namespace

// Input: command selector, then the answer text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= kNasCommandHeaderSize) {
    const NasCommandHeader header = ReadNasCommandHeader(data);
    const int command = LookupNasCommandId(header.code);
    Check(command == kNasNoCommand || (command >= 0x2000 && command <= 0x2210), "an answer code names a command");
    int alarm = 0;
    MapNasAlarmType(qvt::Le32(data + 4), &alarm);
  }

  qvt::fuzz::InputReader in(data, size);
  const auto& commands = TextAnswerCommands();
  const NasCommandInfo& command = *commands[in.Byte() % commands.size()];
  const auto answer = qvt::fuzz::ExactText(in.Rest(), in.Left());

  switch (command.answer) {
    case NasAnswerRule::kGetRecord: {
      const int32_t report = command.report_size;
      Check(report > 0 && report <= kNasMaxAnswerRecordSize, "a record size");
      auto record = qvt::fuzz::ExactRecord(static_cast<size_t>(report));
      Check(CAPNasPacket::ParseAnswer(command.code, answer.get(), record.get(), report) <= 1, "a parse result");
      break;
    }
    case NasAnswerRule::kRecordList: {
      ListState state;
      CAPNasPacket::UnPacketRecordFileListV2(answer.get(), &OnRecordFile, &state);
      Check(state.total < 0 || state.next == state.total + 1, "every listed file is given");
      break;
    }
    case NasAnswerRule::kSetResult:
    case NasAnswerRule::kSetFollowUp:
    case NasAnswerRule::kLoginResult:
      Check(CAPNasPacket::IsSetOk(answer.get()) <= 1, "a set result");
      break;
    case NasAnswerRule::kDrop:
      break;
  }
  return 0;
}
