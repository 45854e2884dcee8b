/*
 * Turns a P2P connect result into the connection thread's next step: a link status, a retry or a
 * quiet end. Both functions scan one table through Find, which returns the first matching row or
 * null, and differ only in the column they read and their answer for an unlisted result.
 */
#include "sdk/common/link_status.h"

#include "p2p/types.h"

namespace {

// One table for both kinds of connect.
struct ConnectResultRow {
  int result;
  int status;          // an ordinary connect
  int battery_status;  // the reporting battery connect thread
};

// Only the aborted-connect row differs between the columns: an ordinary connect retries, a battery
// one ends offline.
constexpr ConnectResultRow kConnectResults[] = {
    {kP2PTimeOut, kConnectRetry, kConnectRetry},
    {kP2PConnectAborted, kConnectRetry, kLinkStatusOffline},
    {kP2PInvalidDID, kLinkStatusInvalidId, kLinkStatusInvalidId},
    {kP2PPrefixRefused, kLinkStatusInvalidId, kLinkStatusInvalidId},
    {kP2PUnassignedRefusal, kLinkStatusInvalidId, kLinkStatusInvalidId},
    {kP2PDeviceOffline, kLinkStatusOffline, kLinkStatusOffline},
    {kP2PNotStarted, kLinkStatusConnectError, kLinkStatusConnectError},
    {kP2PNoFreeSlot, kLinkStatusConnectError, kLinkStatusConnectError},
    {kP2PSocketFailed, kLinkStatusConnectError, kLinkStatusConnectError},
    {kP2PUnassignedSetupError, kLinkStatusConnectError, kLinkStatusConnectError},
};

const ConnectResultRow* Find(int result) {
  for (const ConnectResultRow& row : kConnectResults) {
    if (row.result == result) return &row;
  }
  return nullptr;
}

}  // namespace

int LinkStatusOfConnectResult(int result) {
  const ConnectResultRow* row = Find(result);
  // An unlisted result ends in 101.
  return row ? row->status : kLinkStatusConnectError;
}

int BatteryLinkStatusOfConnectResult(int result) {
  const ConnectResultRow* row = Find(result);
  // An unlisted result ends without a status.
  return row ? row->battery_status : kConnectEndQuietly;
}
