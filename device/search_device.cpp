/*
 * Wraps the camera client's search socket: construction opens it, destruction closes it, and
 * Search sends a probe with the object as the callback context. Each answer's fixed record fields
 * become strings, and the MAC becomes dashed hex, before the delegate is called.
 */
#include "device/search_device.h"

#include <cstdio>

#include "sdk/camera/camera_client.h"

namespace qvt {

QVTSearchDevice::QVTSearchDevice() { device_net_work_initSearch(); }

QVTSearchDevice::~QVTSearchDevice() {
  // Closing joins the receiver, so no answer reaches this object after.
  device_net_work_deinitSearch();
}

void QVTSearchDevice::Search() { device_net_work_search(&OnSearchDevice, this); }

void QVTSearchDevice::OnSearchDevice(const _stBcastParam* answer, void* context) {
  // An answer with no record or no context is dropped.
  if (answer && context) static_cast<QVTSearchDevice*>(context)->ProcessSearchDevice(*answer);
}

std::string QVTSearchDevice::MacText(const uint8_t (&mac)[6]) {
  // Six pairs of digits and five dashes are 17 characters, plus the terminating NUL.
  char text[18];
  std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
  return text;
}

void QVTSearchDevice::ProcessSearchDevice(const _stBcastParam& answer) {
  // The record's text fields are read only up to their declared widths, so an unterminated field
  // still stops at its end.
  const std::string mac = MacText(answer.mac);
  const std::string name = RecordText(answer.name);
  const std::string addr = RecordText(answer.ip);
  const std::string did = RecordText(answer.did);
  const int32_t type = answer.device_type;
  const int32_t port = answer.port;
  const int32_t smart_connect = answer.smart_connect;
  search_delegate_.Call([&](QVTSearchDeviceDelegate& d) {
    d.SearchDevice(type, mac, name, addr, port, did, smart_connect);
  });
}

}  // namespace qvt
