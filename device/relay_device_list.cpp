/*
 * Stores a battery device's new LAN address in its row first, then on the object, so a refused
 * update leaves the object unchanged.
 */
#include "device/relay_device_list.h"

#include "device/db_helper.h"

namespace qvt {

bool StoreRelayDeviceAddress(QVTDBHelper& store, QVTDevice& device, std::string_view ip) {
  if (!store.ModifyDeviceByID(0, device.DeviceName(), device.DeviceID(), ip, device.port(),
                              device.Username(), device.Password(), 1, device.DeviceType(),
                              device.ID())) {
    return false;
  }
  device.setIP(ip);
  return true;
}

}  // namespace qvt
