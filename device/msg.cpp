/*
 * Turns epoch seconds into the message time text, and turns a device's card file or a store row
 * into a new shared QVTMsg record.
 */
#include "device/msg.h"

#include <ctime>

namespace qvt {

std::string LocalTimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[32];
  // The format yields 19 characters, which fits the 32-byte buffer.
  const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(text, n);
}

MsgPtr CardFileMsg(const std::string& name, const std::string& startDate, const std::string& endDate, int32_t size,
                   int32_t channel) {
  auto msg = std::make_shared<QVTMsg>();
  msg->MessageID = 0;
  msg->MsgType = kMsgRemoteRecord;
  // -1 marks a card record, as opposed to an alarm code.
  msg->SubType = -1;
  msg->picPath = name;
  msg->HappenDate = startDate;
  msg->EndDate = endDate;
  msg->RecordSize = size;
  msg->Channel = channel;
  return msg;
}

MsgPtr MsgFromStoreRow(const StoreRow& row) {
  auto msg = std::make_shared<QVTMsg>();
  for (const StoreRow::Entry& e : row.entries()) {
    const std::string_view key = e.first;
    // Each entry holds either a number or a text. A key arriving with the other kind matches
    // neither branch and is skipped.
    const int32_t* number = std::get_if<int32_t>(&e.second);
    const std::string* text = std::get_if<std::string>(&e.second);
    // Unknown keys are ignored, and if a key repeats, the last value wins.
    if (number) {
      if (key == StoreKey::kID) msg->MessageID = *number;
      else if (key == StoreKey::kMsgType) msg->MsgType = *number;
      else if (key == StoreKey::kSubType) msg->SubType = *number;
      else if (key == StoreKey::kRecordSize) msg->RecordSize = *number;
      else if (key == StoreKey::kDayCount) msg->Count = *number;
      else if (key == StoreKey::kChannel) msg->Channel = *number;
    } else if (text) {
      if (key == StoreKey::kImagePath) msg->picPath = *text;
      else if (key == StoreKey::kHappenTime) msg->HappenDate = *text;
      else if (key == StoreKey::kEndTime) msg->EndDate = *text;
      else if (key == StoreKey::kCustomerMessage) msg->Remark = *text;
    }
  }
  // The device fields come from the row's own accessors rather than the loop, and only for rows
  // that name a device.
  if (row.Has(StoreKey::kDeviceName)) {
    msg->DeviceID = row.Int(StoreKey::kParentId);
    msg->DeviceName = row.Text(StoreKey::kDeviceName);
  }
  return msg;
}

}  // namespace qvt
