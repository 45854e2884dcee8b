/*
 * Implements the fakes' call log and their plays. Every faked operation turns its arguments into
 * one "Name arg ..." line with Words, and Note stores that line and returns the result of the
 * longest matching prefix set by SetResult. Play methods first store state on the device and then
 * call the matching delegate slot on the caller's thread. Camera and recorder SetParam hand each
 * write to a PendingLoginWrite, and call NotSent when the chosen result is false. FakeDevices
 * makes a fake for each request and keeps only weak references, so Camera and Recorder return the
 * newest live object of an id.
 */
#include "testing/fakes/fake_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <type_traits>

#include "device/device_delegates.h"
#include "device/message_source.h"
#include "sdk/wvr/nas_records.h"

namespace fakes {

// join blocks until the step returns, so whatever it recorded is visible to the caller afterwards.
// An exception that escapes the step ends the program, as with any std::thread.
void OnWorkerThread(const std::function<void()>& step) { std::thread(step).join(); }

// ---------------------------------------------------------------- CallRecorder

std::vector<std::string> CallRecorder::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy under the lock, so a test can read the log while other threads keep appending.
  return calls_;
}

std::vector<std::string> CallRecorder::CallsOf(std::string_view name) const {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& call : calls_) {
    // The name is the text before the first space. For "SetParam 8192 100" that is "SetParam". For
    // a call without arguments find gives npos and substr keeps the whole line.
    if (std::string_view(call).substr(0, call.find(' ')) == name) out.push_back(call);
  }
  return out;
}

void CallRecorder::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void CallRecorder::SetResult(std::string_view name, bool result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any earlier result for the same words. Keys are whole prefixes such as "SetParam" or
  // "SetParam 8192".
  results_[std::string(name)] = result;
}

bool CallRecorder::Note(std::string_view name, const std::string& args) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The line is stored before the lookup, so results are matched against exactly the text the log
  // shows.
  calls_.push_back(args.empty() ? std::string(name) : std::string(name) + " " + args);
  // This view into the vector stays valid because nothing else is pushed while the lock is held.
  const std::string_view call = calls_.back();
  const bool* result = nullptr;
  size_t matched = 0;
  for (const auto& [words, value] : results_) {
    // A key matches only up to a word boundary. With keys "SetParam" and "SetParam 8192", the call
    // "SetParam 8192 100" matches both. "SetParam 81920 4" matches only "SetParam", because the
    // character after the longer key is '0', not a space.
    const bool begins = call.substr(0, words.size()) == words &&
                        (call.size() == words.size() || call[words.size()] == ' ');
    // The longest matching key wins. Keys are unique, so two keys of equal length cannot both
    // match.
    if (begins && words.size() > matched) {
      matched = words.size();
      result = &value;
    }
  }
  // When no key matches, the call succeeds.
  return !result || *result;
}

namespace {
template <class... Args>
std::string Words(const Args&... args) {
  // Arguments are joined by single spaces: strings as they are, anything else through
  // std::to_string, so Words("cam", 80) gives "cam 80". The separator depends on out being empty,
  // so an empty first argument leaves no trace, while an empty later one leaves two spaces in a
  // row.
  std::string out;
  ((out += (out.empty() ? "" : " ") + [](const auto& a) {
      if constexpr (std::is_convertible_v<decltype(a), std::string_view>) {
        return std::string(a);
      } else {
        return std::to_string(a);
      }
    }(args)),
   ...);
  return out;
}
}  // namespace

// ---------------------------------------------------------------- both

void FakeDeviceBase::Create(std::string_view deviceId, std::string_view ip, int32_t port,
                            std::string_view userName, std::string_view password,
                            int32_t linkMode) {
  // Logs every argument, in order, as one line.
  Note("Create", Words(deviceId, ip, port, userName, password, linkMode));
}

bool FakeDeviceBase::GetParam(qvt::DeviceParamType type) { return Note("GetParam", Words(type)); }

bool FakeDeviceBase::SetParam(const void* record, qvt::DeviceParamType type, int32_t len) {
  {
    std::lock_guard<std::mutex> lock(records_mutex_);
    const auto* bytes = static_cast<const uint8_t*>(record);
    // A null record or a length of zero or less stores an empty entry, so SetRecords keeps one
    // entry per SetParam call, in the same order as the log.
    set_records_.emplace_back(bytes && len > 0 ? std::vector<uint8_t>(bytes, bytes + len)
                                               : std::vector<uint8_t>());
  }
  // The record is kept before Note, so it is recorded even when the chosen result is false.
  return Note("SetParam", Words(type, len));
}

std::vector<std::vector<uint8_t>> FakeDeviceBase::SetRecords() const {
  std::lock_guard<std::mutex> lock(records_mutex_);
  return set_records_;
}

void FakeDeviceBase::PlaySnapshot(std::shared_ptr<const qvt::Image> picture) {
  // The snapshot is stored before the delegate hears of it, so UpdateNotify already sees the new
  // picture.
  setSnapshot(std::move(picture));
  const int32_t id = ID();
  delegate_.Call([id](qvt::QVTDeviceNotify& d) { d.UpdateNotify(id, false); });
}

void FakeDeviceBase::PlayAlarm(int32_t alarmType, int32_t channel) {
  setAlarmType(alarmType);
  setAlarmChannel(channel);
  // Stored first, as the device objects do.
  if (qvt::DeviceMessageSource* source = qvt::DeviceMessageSource::Shared()) {
    source->InsertDeviceAlarmMsg(*this, alarmType, "");
  }
  const int32_t id = ID();
  delegate_.Call([&](qvt::QVTDeviceNotify& d) { d.AlarmMessage(id, alarmType, channel); });
}

void FakeDeviceBase::PlayArming(bool armed) {
  // The arming state is set before UpdateAlarmArming is delivered.
  setArmingStatus(armed);
  const int32_t id = ID();
  delegate_.Call([&](qvt::QVTDeviceNotify& d) { d.UpdateAlarmArming(armed, id); });
}

void FakeDeviceBase::PlayRemoteFile(const std::string& name, int32_t total, int32_t number,
                                    const std::string& start, const std::string& end,
                                    int32_t size, int32_t channel) {
  remote_file_delegate_.Call([&](qvt::QVTDeviceRemoteFile& d) {
    d.RemoteFile(name, total, number, start, end, size, channel);
  });
}

void FakeDeviceBase::PlayProgress(int32_t bytes) {
  remote_record_play_delegate_.Call(
      [&](qvt::QVTRemoteRecordPlay& d) { d.UpdatePlayBackRecvSize(bytes); });
}

// ---------------------------------------------------------------- camera

bool FakeCamera::SetParam(const void* record, qvt::DeviceParamType type, int32_t len) {
  // The pending login write sees the write before it is logged. If the chosen result is false,
  // NotSent reports that this type's write did not go out.
  login_write_.Sending(*this, type, record, len);
  if (FakeDeviceBase::SetParam(record, type, len)) return true;
  login_write_.NotSent(type);
  return false;
}

void FakeCamera::PlaySetResult(int32_t command, int32_t result) {
  // The pending login write takes the answer first. The catalog's set result for this id then goes
  // to the parameter slot.
  login_write_.Answered(*this, command, result);
  PassAnswer(ipc_param_delegate_, qvt::QVTIpcParamDelegate::Catalog().SetResult(ID(), command, result));
}

void FakeCamera::PlayPushCert(const std::string& md5) {
  // The md5 and this device's id go through the catalog like a typed GetFileMD5 answer.
  PlayTypedCall(ipc_param_delegate_, &qvt::QVTIpcParamDelegate::PushCert, md5, ID());
}

void FakeCamera::PlayPicture(const uint8_t* yuv, int32_t width, int32_t height) {
  // The length passed with the picture comes from the width and height, not from the caller's
  // buffer.
  const int32_t len = qvt::YUVDataLength(width, height);
  image_delegate_.Call(
      [&](qvt::QVTCameraImageDelegate& d) { d.YUVData(yuv, len, width, height); });
}

bool FakeCamera::OpenStream(int32_t subStream) { return Note("OpenStream", Words(subStream)); }
bool FakeCamera::OpenRecordStream(int32_t subStream) {
  return Note("OpenRecordStream", Words(subStream));
}
bool FakeCamera::OpenAudio(int32_t stream) { return Note("OpenAudio", Words(stream)); }
void FakeCamera::PtzControl(int32_t command) { Note("PtzControl", Words(command)); }
// "YYYY-MM-DDThh:mm:ss" of a search's start or end.
static std::string SearchTime(const tagDateTime& t) {
  char text[80];
  // Fields are zero-padded to four and two digits. Wider values widen the text, and the 80-byte
  // buffer bounds it.
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

void FakeCamera::SearchRecordFile(const _Search_File_t& request) {
  Note("SearchRecordFile",
       Words(request.file_mode, request.file_index, SearchTime(request.start), SearchTime(request.end)));
}
void FakeCamera::SearchDeviceLog(const _Search_File_t& request) {
  Note("SearchDeviceLog", Words(request.file_mode, request.file_index));
}
bool FakeCamera::PlayRecord(std::string_view fileName, int32_t pos) {
  return Note("PlayRecord", Words(fileName, pos));
}
bool FakeCamera::StopPlayRecord(std::string_view fileName) {
  return Note("StopPlayRecord", Words(fileName));
}
bool FakeCamera::PausePlayRecord(std::string_view fileName) {
  return Note("PausePlayRecord", Words(fileName));
}
bool FakeCamera::ResumePlayRecord(std::string_view fileName) {
  return Note("ResumePlayRecord", Words(fileName));
}
bool FakeCamera::ChangePlayRecordPos(std::string_view fileName, int32_t pos) {
  return Note("ChangePlayRecordPos", Words(fileName, pos));
}
bool FakeCamera::StartDownloadRecord(std::string_view fileName, std::string_view path) {
  return Note("StartDownloadRecord", Words(fileName, path));
}
bool FakeCamera::StopDownloadRecord(std::string_view fileName) {
  return Note("StopDownloadRecord", Words(fileName));
}
bool FakeCamera::StartRecord(std::string_view path, int32_t width, int32_t height,
                             int32_t frameRate) {
  return Note("StartRecord", Words(path, width, height, frameRate));
}
bool FakeCamera::CapturePictures(std::string_view path) {
  return Note("CapturePictures", Words(path));
}
// Notes "SendPushCert <name> <type> <size> <md5> <force> <local path>" and
// keeps the request.
bool FakeCamera::SendPushCert(const tagSTRU_TRANSMIT_FILE& f) {
  {
    std::lock_guard<std::mutex> lock(certs_mutex_);
    // The request is kept before Note, whatever result the test chose.
    push_certs_.push_back(f);
  }
  // The fixed-size name and path fields may lack a terminator, so strnlen bounds them. The md5
  // field is copied at its full size, including any zero bytes.
  const auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
  return Note("SendPushCert", text(f.filename, sizeof(f.filename)) + " " + std::to_string(f.filetype) + " " +
                                  std::to_string(f.filesize) + " " + std::string(f.filemd5, sizeof(f.filemd5)) +
                                  " " + std::to_string(f.forceflag) + " " +
                                  text(f.localpath, sizeof(f.localpath)));
}

std::vector<tagSTRU_TRANSMIT_FILE> FakeCamera::PushCerts() const {
  std::lock_guard<std::mutex> lock(certs_mutex_);
  return push_certs_;
}
void FakeCamera::updateListStatus(int32_t status) {
  Note("updateListStatus", Words(status));
  // The status is logged and then handled like PlayStatus.
  ProcessEvent(status);
}

// ---------------------------------------------------------------- recorder

bool FakeRecorder::SetParam(const void* record, qvt::DeviceParamType type, int32_t len) {
  // Same order as the camera: tell the pending write, log it, and call NotSent on a false result.
  login_write_.Sending(*this, type, record, len);
  if (FakeDeviceBase::SetParam(record, type, len)) return true;
  login_write_.NotSent(type);
  return false;
}

void FakeRecorder::PlaySetResult(int32_t command, int32_t result) {
  login_write_.Answered(*this, command, result);
  PassAnswer(wvr_param_delegate_, qvt::QVTWVRParamDelegate::Catalog().SetResult(ID(), command, result));
}

void FakeRecorder::PlayChannelEvent(int32_t channel, int32_t status) {
  // The status delegate hears the channel event before PassChannelEvent passes it on.
  delegate_.Call([&](qvt::QVTDeviceNotify& d) { d.ChannelEvent(channel, status); });
  PassChannelEvent(channel, status);
}

void FakeRecorder::PlayPicture(const uint8_t* yuv, int32_t width, int32_t height,
                               int32_t channel) {
  const int32_t len = qvt::YUVDataLength(width, height);
  wvr_image_delegate_.Call(
      [&](qvt::QVTWVRImageDelegate& d) { d.YUVData(yuv, len, width, height, channel); });
}

// The request bytes are ignored; only the type and length are logged.
bool FakeRecorder::GetParamEx(const void*, qvt::DeviceParamType type, int32_t len) {
  return Note("GetParamEx", Words(type, len));
}
bool FakeRecorder::OpenStream(int32_t channel, int32_t streamId) {
  return Note("OpenStream", Words(channel, streamId));
}
bool FakeRecorder::CloseStream(int32_t channel) { return Note("CloseStream", Words(channel)); }
bool FakeRecorder::OpenSound(int32_t channel) { return Note("OpenSound", Words(channel)); }
bool FakeRecorder::CloseSound(int32_t channel) { return Note("CloseSound", Words(channel)); }
bool FakeRecorder::OpenTalk(int32_t channel) { return Note("OpenTalk", Words(channel)); }
bool FakeRecorder::CloseTalk(int32_t channel) { return Note("CloseTalk", Words(channel)); }
void FakeRecorder::PtzControl(int32_t channel, int32_t value) {
  Note("PtzControl", Words(channel, value));
}
void FakeRecorder::ReconnectChannel(int32_t channel) { Note("ReconnectChannel", Words(channel)); }
void FakeRecorder::SearchWVRRecordFile(const _Nas_Search_File_t& request) {
  Note("SearchWVRRecordFile", Words(request.partition, request.mode, request.alarmtype, request.channel,
                                    request.startdate, request.enddate));
}
bool FakeRecorder::PlayRecord(std::string_view fileName, int32_t pos, int32_t partition,
                              int32_t mode, int32_t fileSize) {
  return Note("PlayRecord", Words(fileName, pos, partition, mode, fileSize));
}
bool FakeRecorder::ChangePlayRecordPos(int32_t pos) {
  return Note("ChangePlayRecordPos", Words(pos));
}

// ---------------------------------------------------------------- RecordingRelay

void RecordingRelay::AddDeviceIDtoServer(std::string_view deviceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  registered_.emplace_back(deviceId);
}

void RecordingRelay::WakeUpDevice(std::string_view deviceId, std::string_view ip) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored as "DID IP", the form Woken returns.
  woken_.push_back(std::string(deviceId) + " " + std::string(ip));
}

std::vector<std::string> RecordingRelay::Registered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registered_;
}

std::vector<std::string> RecordingRelay::Woken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return woken_;
}

// ---------------------------------------------------------------- FakeDevices

qvt::DeviceMaker FakeDevices::Maker() {
  // Any kind other than kCamera gives a FakeRecorder.
  return [this](qvt::DeviceClass kind, int32_t id) -> std::shared_ptr<qvt::QVTDevice> {
    std::shared_ptr<qvt::QVTDevice> device;
    if (kind == qvt::DeviceClass::kCamera) {
      device = std::make_shared<FakeCamera>(id);
    } else {
      device = std::make_shared<FakeRecorder>(id);
    }
    // Only the push is locked; the device is made outside the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // Held weakly, so a fake goes away when its owner drops it, and Made no longer lists it.
    made_.push_back(device);
    return device;
  };
}

std::vector<std::shared_ptr<qvt::QVTDevice>> FakeDevices::Made() const {
  std::vector<std::shared_ptr<qvt::QVTDevice>> out;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& weak : made_) {
    // Expired entries are skipped, and the order of making is kept.
    if (auto device = weak.lock()) out.push_back(std::move(device));
  }
  return out;
}

std::shared_ptr<FakeCamera> FakeDevices::Camera(int32_t id) const {
  const auto made = Made();
  // Searches from the newest. A live object of the id that is not a camera is passed over, and the
  // search goes on to older ones.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if ((*it)->ID() == id) {
      if (auto camera = std::dynamic_pointer_cast<FakeCamera>(*it)) return camera;
    }
  }
  // Null when no live camera has this id.
  return nullptr;
}

std::shared_ptr<FakeRecorder> FakeDevices::Recorder(int32_t id) const {
  const auto made = Made();
  // Same newest-first search as Camera; an object of the id that is not a recorder is passed over.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if ((*it)->ID() == id) {
      if (auto recorder = std::dynamic_pointer_cast<FakeRecorder>(*it)) return recorder;
    }
  }
  return nullptr;
}

}  // namespace fakes
