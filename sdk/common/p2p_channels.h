// The channels of a device's P2P session, the same for cameras and
// recorders.
#pragma once

enum P2pDeviceChannel : int {
  kP2pChannelCommand = 0,   // commands out, answers in
  kP2pChannelVideo = 1,     // live video in
  kP2pChannelAudio = 2,     // live audio in
  kP2pChannelTalk = 3,      // talk audio out
  kP2pChannelPlayback = 4,  // record playback and download in
  kP2pChannelAlarm = 5,     // alarm messages in
};
