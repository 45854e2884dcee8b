// File transfer to a camera over the P2P command channel: announce the file
// ("Send 1"), start ("Send 2"), enter the data phase ("Send 3"), the file's
// bytes in raw chunks, and the end with the camera's MD5 check ("Send 4").
// Each request and chunk waits for its answer; the outcome and the progress
// reach the caller through the set callback.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_p2p.h"

namespace {

// The answers of the three opening steps and what each failure means.
struct OpeningStep {
  int command;
  const char* timed_out;
  int refusal;  // the step's own failure result
  const char* refused;
  int refused_outcome;
  const char* invalid;
  const char* ok;
};

constexpr OpeningStep kOpeningSteps[] = {
    {CGI_P2P_UPGRADE_FIRMWARE, "Send 1 wait 15s timeout", -3, "Send 1 return version mismatch, finish next step.",
     kTransferVersionRefused, "Send 1 return invalid, finish next step.", "Send 1 OK."},
    {CGI_P2P_TRANSFER_FIRMWARE_START, "Send 2 wait 15s timeout", -8,
     "Send 2 return -8, cancel transfer, finish next step.", kTransferCancelled,
     "Send 2 return invalid, finish next step.", "Send 2 OK."},
    {CGI_P2P_TRANSFER_FIRMWARE_DATA, "Send 3 wait 15s timeout", -2, "Send 3 return transfer error, finish next step.",
     kTransferFailed, "Send 3 return invalid, finish next step.", "Send 3 OK."},
};

// Step results of the chunks and the end.
constexpr int kChunkAccepted = 1;
constexpr int kChunkFailed = -2;
constexpr int kEndMd5Mismatch = -5;
constexpr int kEndMd5Matched = 2;

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

}  // namespace

int CAPP2pCamera::TransmitFile(const tagSTRU_TRANSMIT_FILE* request) {
  if (!request) return kCameraApiNoTransferRecord;
  std::lock_guard<std::mutex> g(transfer_mutex_);
  // Claimed here rather than by the thread, so a second call right after
  // this one is refused.
  int idle = 0;
  if (!transferring_.compare_exchange_strong(idle, 1)) return kCameraApiTransferRunning;
  StopTransmitFileThread();  // joins the thread of the previous transfer, which has ended
  transfer_ = *request;
  transfer_.localpath[sizeof(transfer_.localpath) - 1] = '\0';
  StartTransmitFileThread();
  return 1;
}

void CAPP2pCamera::SetTransmitResult(int result) {
  transfer_result_.store(result);
  transfer_event_.Signal();
}

void CAPP2pCamera::TransmitFileProcess() {
  const int outcome = RunTransfer();
  if (outcome != 0) InvokeSetResult(CGI_P2P_UPGRADE_FIRMWARE, outcome);
  // After the outcome: a new transfer may start once it has been reported.
  transferring_.store(0);
}

template <typename Queue>
bool CAPP2pCamera::QueueTransferRequest(Queue queue) {
  for (;;) {
    if (!Running(CameraWorker::kTransmitFile)) return false;
    if (queue()) return true;
    Clock().SleepFor(std::chrono::milliseconds(kTransferRetryMs));  // link down or queue full
  }
}

CAPP2pCamera::StepEnd CAPP2pCamera::AwaitTransferResult(int* result) {
  // A stop clears the run flag before it stores its result and signals: one
  // that came before the event was reset is seen here.
  if (!Running(CameraWorker::kTransmitFile)) {
    *result = kTransferNoResult;
    return StepEnd::kAnswered;
  }
  if (transfer_event_.WaitMs(kTransferWaitMs) != 0) return StepEnd::kTimedOut;
  *result = transfer_result_.load();
  return StepEnd::kAnswered;
}

CAPP2pCamera::StepEnd CAPP2pCamera::TransferStep(int command, const void* record, int length, int* result) {
  // Reset before the request: an answer that comes before the wait is kept.
  transfer_event_.Reset();
  if (!QueueTransferRequest([&] { return SetParam(command, record, length) > 0; })) return StepEnd::kStopped;
  return AwaitTransferResult(result);
}

CAPP2pCamera::StepEnd CAPP2pCamera::TransferChunk(const uint8_t* data, int length, int* result) {
  transfer_event_.Reset();
  int queued = 0;
  // Straight into the queue: the data is never coded like a request text.
  if (!QueueTransferRequest([&] {
        queued = LinkUp() ? QueueCommandElement(kTransferDataCode, data, length) : 0;
        return queued > 0;
      })) {
    return StepEnd::kStopped;
  }
  NotifyCommandQueued();
  DebugPrint("Send data to buffer len=%d", queued);
  return AwaitTransferResult(result);
}

int CAPP2pCamera::RunTransfer() {
  int result = 0;
  for (const OpeningStep& step : kOpeningSteps) {
    const bool announce = step.command == CGI_P2P_UPGRADE_FIRMWARE;
    const StepEnd end = TransferStep(step.command, announce ? &transfer_ : nullptr,
                                     announce ? static_cast<int>(sizeof(transfer_)) : 0, &result);
    if (end == StepEnd::kStopped) return 0;
    if (end == StepEnd::kTimedOut) {
      DebugPrint("%s", step.timed_out);
      return kTransferTimedOut;
    }
    if (result == step.refusal) {
      DebugPrint("%s", step.refused);
      return step.refused_outcome;
    }
    if (result == kTransferNoResult) {
      DebugPrint("%s", step.invalid);
      return kTransferInvalid;
    }
    DebugPrint("%s", step.ok);
  }

  std::unique_ptr<FILE, FileCloser> file(fopen(transfer_.localpath, "rb"));
  if (!file) {
    DebugPrint("Send file: the local file cannot be opened");
    return kTransferNoFile;
  }
  // One chunk message: the command header, then up to 16 KiB of the file.
  std::unique_ptr<uint8_t[]> message(new uint8_t[kCameraCommandHeaderSize + kTransferChunkMax]);
  uint8_t* const data = message.get() + kCameraCommandHeaderSize;
  int sent = 0;
  for (;;) {
    if (!Running(CameraWorker::kTransmitFile)) return 0;
    const size_t n = fread(data, 1, kTransferChunkMax, file.get());
    if (n == 0) {
      if (ferror(file.get())) {
        // Not the end of the file: the camera must not check a short copy.
        DebugPrint("Send file: reading the local file failed");
        return kTransferNoFile;
      }
      break;
    }
    CameraCommandHeader header;
    header.startcode = kCommandStartPlain;
    header.code = kTransferDataCode;
    header.length = static_cast<uint16_t>(n);
    WriteCameraCommandHeader(header, message.get());
    const StepEnd end =
        TransferChunk(message.get(), static_cast<int>(kCameraCommandHeaderSize + n), &result);
    if (end == StepEnd::kStopped) return 0;
    if (end == StepEnd::kTimedOut) {
      DebugPrint("Send file data wait 15s timeout, exit send.");
      return kTransferTimedOut;
    }
    if (result == kChunkAccepted) {
      DebugPrint("Send a data ok, send next.");
      sent += static_cast<int>(n);
      InvokeSetResult(kCameraTransferProgressId, sent);
    } else if (result == kTransferNoResult) {
      DebugPrint("Send file data return invalid response, exit send.");
      return kTransferInvalid;
    } else if (result == kChunkFailed) {
      DebugPrint("Send file data return transfer error, exit send.");
      return kTransferFailed;
    }
    // Any other answer: the next chunk, this one not counted.
  }
  file.reset();

  const StepEnd end = TransferStep(CGI_P2P_TRANSFER_FIRMWARE_END, nullptr, 0, &result);
  if (end == StepEnd::kStopped) return 0;
  if (end == StepEnd::kTimedOut) {
    DebugPrint("Send 4 wait 15s timeout");
    return kTransferTimedOut;
  }
  int outcome = 0;
  if (result == kTransferNoResult) {
    DebugPrint("Send 4 return invalid, finish transmit file.");
    outcome = kTransferInvalid;
  } else if (result == kEndMd5Mismatch) {
    DebugPrint("Send 4 return check md5 error(all data send finished).");
    outcome = kTransferMd5Mismatch;
  } else if (result == kEndMd5Matched) {
    DebugPrint("Send 4 return check md5 success, send data OK, next step is confirm!");
    outcome = kTransferMd5Matched;
  }
  DebugPrint("Send 4 OK.");
  return outcome;
}
