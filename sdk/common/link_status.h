// The status of a device connection, as both clients report it through
// their status callbacks and the device model keeps it, and the status a
// failed P2P connect ends in.
#pragma once

#include <cstdint>

enum LinkStatus : int32_t {
  kLinkStatusConnecting = 0,
  kLinkStatusWrongUser = 1,     // wrong user or password
  kLinkStatusTooManyUsers = 2,
  kLinkStatusBadStream = 3,     // bad stream id
  kLinkStatusVideoLost = 4,     // the channel has no picture
  kLinkStatusInvalidId = 5,     // invalid DID
  kLinkStatusOffline = 9,
  kLinkStatusTimeout = 10,      // connect or login time-out
  kLinkStatusDisconnected = 11,  // the session was lost; the resting state of battery devices
  kLinkStatusCheckingLogin = 12,
  kLinkStatusOnline = 100,
  kLinkStatusConnectError = 101,
  kLinkStatusStopped = 65535,   // the device model's own: every device stopped
};

// P2P modes reported once per connect.
constexpr int kLinkModeRelayed = 6;
constexpr int kLinkModeDirect = 7;

// Connect results the P2P library gives no meaning today; the clients still
// know what to report for them.
constexpr int kP2PUnassignedRefusal = -9;     // taken as a refused DID
constexpr int kP2PUnassignedSetupError = -10;  // taken as a failure on this side

// What a failed connect leads to: another attempt, a status that ends the
// connection thread, or an end without a status.
constexpr int kConnectRetry = -1;
constexpr int kConnectEndQuietly = -2;
// An ordinary connect: a time-out or a break tries again; a refused or
// invalid DID ends in 5, an offline device in 9, anything else in 101.
int LinkStatusOfConnectResult(int result);
// The reporting connect thread of a battery start: a time-out tries again;
// a break ends as offline, like an offline device; a refused DID ends in 5,
// a failure on this side in 101, and a result of no known meaning quietly.
int BatteryLinkStatusOfConnectResult(int result);
