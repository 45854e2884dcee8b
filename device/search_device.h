// The LAN search as the screens use it: each object opens the camera
// client's one search socket, sends a probe per Search and hands every
// answer to its delegate as plain values. Where probes go is the camera
// client's setting (SetCameraSearchTarget: the LAN's broadcast address on a
// phone, loopback by default).
#pragma once

#include <cstdint>
#include <string>

#include "device/delegate_slot.h"
#include "device/device_delegates.h"
#include "sdk/common/udp_search_socket.h"

namespace qvt {

// The socket is process-wide: made by the first object that finds none and
// closed by the destruction of any object, after which Search on the other
// objects sends nothing until a new object is made. Answers arrive on the
// socket's receiver thread, one delegate call per answer datagram.
class QVTSearchDevice {
 public:
  QVTSearchDevice();
  ~QVTSearchDevice();
  QVTSearchDevice(const QVTSearchDevice&) = delete;
  QVTSearchDevice& operator=(const QVTSearchDevice&) = delete;

  // Not owned; clearing waits for a delegate call in progress.
  QVTSearchDeviceDelegate* searchDelegate() const { return search_delegate_.Get(); }
  void setSearchDelegate(QVTSearchDeviceDelegate* d) { search_delegate_.Set(d); }

  // One probe; any thread.
  void Search();

  // The search socket's callback; the context is the object.
  static void OnSearchDevice(const _stBcastParam* answer, void* context);
  void ProcessSearchDevice(const _stBcastParam& answer);

  // "%02X-%02X-%02X-%02X-%02X-%02X".
  static std::string MacText(const uint8_t (&mac)[6]);

 private:
  DelegateSlot<QVTSearchDeviceDelegate> search_delegate_;
};

// One device found on the LAN, as the search and provisioning screens keep it.
struct QVTSearchDeviceModel {
  int32_t DeviceType = 0;
  std::string DeviceMac;   // MacText
  std::string DeviceName;
  std::string DeviceAddr;  // IP address
  int32_t port = 0;
  std::string DeviceID;    // DID
};

}  // namespace qvt
