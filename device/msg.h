// One stored message (alarm, snapshot, local recording) or one record file
// on a device, as the device model hands it to the screens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/store_row.h"
#include "platform/core/image.h"

namespace qvt {

enum MsgType : int32_t {
  kMsgAlarm = 0,          // sub-type is the alarm code
  kMsgSnapshot = 1,
  kMsgLocalRecord = 2,    // MP4 recorded on the phone
  kMsgRemoteRecord = 3,   // record file on the camera's card or the recorder's disk
  kMsgAlarmRecord = 4,
  kMsgCardPicture = 5,    // picture on a battery doorbell's card; never stored
};

// A plain record: made empty, filled field by field. Shared between the
// lists that hold it.
struct QVTMsg {
  int32_t MessageID = 0;  // row id; 0 for entries that are not stored
  int32_t MsgType = 0;    // a MsgType code
  int32_t SubType = 0;    // alarm code; -1 for snapshots and card records
  std::string picPath;    // path relative to the documents folder, or the file name on the device
  std::string HappenDate;  // "yyyy-MM-dd HH:mm:ss", local time; the day alone in day groups
  std::string EndDate;
  std::string Remark;
  int32_t RecordSize = 0;  // bytes of a record file
  int32_t Count = 0;       // messages of a day, in day groups only
  int32_t Channel = 0;     // recorder channel (0 for cameras)
  int32_t DeviceID = 0;    // in lists over all devices only
  std::string DeviceName;  // in lists over all devices only
  std::shared_ptr<const qvt::Image> RecordImage;  // a preview a screen attaches
};

using MsgPtr = std::shared_ptr<QVTMsg>;
using MsgArray = std::vector<MsgPtr>;

// A new record from a row of the store's message or day-group readers. Only
// the keys the row has are taken, so readers without "CHANNEL" leave Channel
// 0; the device id and name are taken only from rows of the reader over all
// devices (those with "DEVICENAME").
MsgPtr MsgFromStoreRow(const StoreRow& row);

// A record file a device reported, as a list entry: not stored
// (`MessageID` 0), a card recording (`SubType` -1).
MsgPtr CardFileMsg(const std::string& name, const std::string& startDate, const std::string& endDate, int32_t size,
                   int32_t channel);

// Seconds since 1970 as "yyyy-MM-dd HH:mm:ss" in the phone's zone, the form
// of the message times.
std::string LocalTimeText(int64_t seconds);

}  // namespace qvt
