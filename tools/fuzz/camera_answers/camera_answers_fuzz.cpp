// libFuzzer target for the camera's answer texts: the input picks a command
// of the table and an output capacity, the rest is the answer. The answer
// goes where the dispatcher sends it (record parser, checksum, device text,
// record-file list, device log, result checks), every record and buffer
// allocated at exactly its size; then the key extractors read it with a
// few fixed keys and one taken from the answer itself, into outputs of the
// chosen capacity.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_packet.h"
#include "sdk/camera/camera_records.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

using qvt::fuzz::ExactRecord;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "camera answers", what); }

// The commands whose answers are text the client reads.
const std::vector<const CameraCommandInfo*>& TextAnswerCommands() {
  static const std::vector<const CameraCommandInfo*> commands = [] {
    std::vector<const CameraCommandInfo*> out;
    for (const CameraCommandInfo& c : CameraCommands()) {
      if (c.answer != CameraAnswerRule::kDropped && c.answer != CameraAnswerRule::kRawBytes) out.push_back(&c);
    }
    return out;
  }();
  return commands;
}

bool Terminated(const char* text, size_t capacity) { return strnlen(text, capacity) < capacity; }

void OnRecordFile(const tag_STRU_SDCARD_RECORD_FILE* file, void* context) {
  auto* expected = static_cast<int*>(context);
  Check(file != nullptr, "a record file is given");
  Check(Terminated(file->name, sizeof(file->name)), "a record file name is terminated");
  Check(file->total >= 0 && file->total <= kCameraRecordSearchMax, "record files within the limit");
  Check(file->number == (file->total ? ++*expected : 0), "record files come in order");
}

void OnLogEntry(int count, int index, int, int, void* context) {
  auto* expected = static_cast<int*>(context);
  Check(count > 0 && count <= kCameraDeviceLogMax && index == (*expected)++, "log entries come in order");
}

void Dispatch(const CameraCommandInfo& command, const char* answer) {
  using Rule = CameraAnswerRule;
  const size_t size = static_cast<size_t>(command.answer_size);
  switch (command.answer) {
    case Rule::kRecord: {
      Check(size > 0 && size <= static_cast<size_t>(kCameraAnswerRecordMax), "a record size");
      auto record = ExactRecord(size);
      if (command.parser) command.parser(answer, record.get());
      break;
    }
    case Rule::kFileMd5: {
      auto out = ExactRecord(size);
      if (CAPCameraPacket::ParseFileMd5(answer, reinterpret_cast<char*>(out.get()), size)) {
        Check(Terminated(reinterpret_cast<char*>(out.get()), size), "a checksum text is terminated");
      }
      break;
    }
    case Rule::kDeviceText: {
      auto out = ExactRecord(size);
      if (CAPCameraPacket::CopyAnswerText(answer, reinterpret_cast<char*>(out.get()), size)) {
        Check(strcmp(reinterpret_cast<char*>(out.get()), answer) == 0, "a device text is copied whole");
      }
      break;
    }
    case Rule::kRecordFileList: {
      int expected = 0;
      CAPCameraPacket::ParseRecordFileList(answer, &OnRecordFile, &expected);
      break;
    }
    case Rule::kDeviceLog: {
      int expected = 0;
      CAPCameraPacket::ParseDeviceLog(answer, &OnLogEntry, &expected);
      break;
    }
    case Rule::kSetResult:
    case Rule::kFollowUpOnly:
      Check(CAPCameraPacket::IsSetOk(answer) <= 1, "a set result");
      break;
    case Rule::kLoginCheck:
      Check(CAPCameraPacket::IsCheckUserOk(answer) <= 1, "a login check");
      break;
    case Rule::kTransferStep:
    case Rule::kUpgradeConfirm:
      CAPCameraPacket::GetResultValue(answer);
      break;
    case Rule::kDropped:
    case Rule::kRawBytes:
      break;
  }
}

void Extract(const char* answer, const char* key, size_t capacity) {
  const size_t length = strlen(answer);
  if (const char* at = CAPPacket::FindKey(answer, key)) {
    Check(at >= answer && at <= answer + length, "a key is found inside the answer");
  }
  auto block = ExactRecord(capacity);
  char* out = reinterpret_cast<char*>(block.get());
  out[0] = '\0';
  if (CAPPacket::GetQuotedValue(answer, key, out, capacity) && capacity) {
    Check(Terminated(out, capacity), "a quoted value is terminated");
  }
  if (CAPPacket::GetSingleQuotedValue(answer, key, out, capacity) && capacity) {
    Check(Terminated(out, capacity), "a single-quoted value is terminated");
  }
  if (CAPPacket::GetValue(answer, key, out, capacity) && capacity) {
    Check(Terminated(out, capacity), "a plain value is terminated");
  }
  int32_t number = 0;
  CAPPacket::GetIntValue(answer, key, &number);
}

}  // namespace

// Input: command selector, output capacity, then the answer text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::InputReader in(data, size);
  const auto& commands = TextAnswerCommands();
  const CameraCommandInfo& command = *commands[in.Byte() % commands.size()];
  const size_t capacity = in.Byte() % 81;
  const auto answer = qvt::fuzz::ExactText(in.Rest(), in.Left());

  Dispatch(command, answer.get());

  static const char* const kKeys[] = {"result=", "result= ", "alias=", "name[0]=", "record_name0[0]=", "a b="};
  for (const char* key : kKeys) Extract(answer.get(), key, capacity);
  // A key made of the answer's first characters up to its first '='.
  if (const char* equals = strchr(answer.get(), '=')) {
    const size_t n = static_cast<size_t>(equals - answer.get()) + 1;
    if (n <= 40) {
      char key[41];
      memcpy(key, answer.get(), n);
      key[n] = '\0';
      Extract(answer.get(), key, capacity);
    }
  }
  return 0;
}
