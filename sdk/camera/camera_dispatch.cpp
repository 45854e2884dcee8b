// The answer dispatcher of a camera connection: what each command's answer
// becomes, by the answer rule of its table entry.
#include <cstring>
#include <string>

#include "base/log.h"
#include "sdk/camera/camera_connection.h"

namespace {

// The step of a file-transfer answer as the log names it.
const char* TransferStepLabel(int commandId) {
  switch (commandId) {
    case CGI_P2P_UPGRADE_FIRMWARE: return "1";
    case CGI_P2P_TRANSFER_FIRMWARE_START: return "2";
    case CGI_P2P_TRANSFER_FIRMWARE_DATA: return "data";
    default: return "4";
  }
}

}  // namespace

void CAPCamera::DispatchAnswer(int commandId, const char* body, int length) {
  if (!body || length <= 0) return;
  const CameraCommandInfo* command = FindCameraCommand(commandId);
  if (!command) return;
  using Rule = CameraAnswerRule;

  if (command->answer == Rule::kRawBytes) {
    // Pictures go out as received; the callee only reads them.
    InvokeGetResult(commandId, const_cast<char*>(body), length);
    return;
  }
  // Every other answer is text up to its first NUL within the bytes read.
  const std::string text(body, strnlen(body, static_cast<size_t>(length)));
  const char* answer = text.c_str();

  switch (command->answer) {
    case Rule::kDropped:
    case Rule::kRawBytes:
      return;
    case Rule::kSetResult: {
      const int ok = CAPCameraPacket::IsSetOk(answer);
      InvokeSetResult(command->report_as, ok);
      // After the callback has returned: a saved Wi-Fi setting, user list or
      // factory reset takes effect with the reboot.
      if (ok == 1 && command->follow_up) GetParam(command->follow_up);
      return;
    }
    case Rule::kFollowUpOnly:
      if (CAPCameraPacket::IsSetOk(answer) == 1 && command->follow_up) {
        GetParam(command->follow_up);
      }
      return;
    case Rule::kRecord: {
      alignas(8) unsigned char record[kCameraAnswerRecordMax];
      memset(record, 0, static_cast<size_t>(command->answer_size));
      if (command->parser && command->parser(answer, record) == 1) {
        InvokeGetResult(command->report_as, record, command->answer_size);
      }
      return;
    }
    case Rule::kFileMd5: {
      char md5[kCameraAnswerRecordMax] = {};
      const size_t capacity = static_cast<size_t>(command->answer_size);
      if (CAPCameraPacket::ParseFileMd5(answer, md5, capacity)) {
        InvokeGetResult(commandId, md5, static_cast<int>(strlen(md5)));
      } else {
        InvokeGetResult(commandId, md5, 0);  // an empty text: no checksum
      }
      return;
    }
    case Rule::kDeviceText: {
      char copy[kCameraAnswerRecordMax] = {};
      if (CAPCameraPacket::CopyAnswerText(answer, copy, static_cast<size_t>(command->answer_size))) {
        InvokeGetResult(commandId, copy, static_cast<int>(strlen(copy)));
      }
      return;
    }
    case Rule::kLoginCheck:
      DebugPrint("CHECK_USER return msg:%s", answer);
      SetCheckUserResult(CAPCameraPacket::IsCheckUserOk(answer));
      return;
    case Rule::kTransferStep:
      DebugPrint("recv %s ret:%s", TransferStepLabel(commandId), answer);
      SetTransmitResult(CAPCameraPacket::GetResultValue(answer));
      return;
    case Rule::kUpgradeConfirm:
      DebugPrint("recv confirm ret:%s", answer);
      InvokeSetResult(commandId, CAPCameraPacket::GetResultValue(answer));
      return;
    case Rule::kRecordFileList:
      CAPCameraPacket::ParseRecordFileList(answer, &CAPCamera::OnRecordEntry, this);
      return;
    case Rule::kDeviceLog:
      CAPCameraPacket::ParseDeviceLog(answer, &CAPCamera::OnDeviceLogEntry, this);
      return;
  }
}
