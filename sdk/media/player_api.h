// The media engine's flat front: a table of 128 play instances addressed by
// their slot index. The device objects create one per open stream, feed it
// every frame and get pictures and audio back through callbacks.
//
// Results:
//   1   success
//   0   the operation failed or did not apply (no decoder, bad argument, ...)
//  -1   the library is not started (x_player_initLib)
//  -2   no free slot: 128 instances are live
//  -3   bad play-instance id: below 0, above 127 or an empty slot
//  -5   the instance could not be made (out of memory)
// Every per-instance function returns -3 for a bad id before doing anything.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "sdk/media/stream_play.h"

constexpr int kMaxPlayInstances = 128;

int x_player_initLib();
// Destroys every instance. 1.
int x_player_cleanupLib();
// The id (0-127) of a new instance with the given codecs (0, 0 for H.264
// and ADPCM), or -1, -2, -5.
int x_player_createPlayInstance(int video_codec, int audio_codec);
int x_player_freePlayInstance(int id);

int x_player_startVideo(int id);
int x_player_startAudio(int id);
int x_player_stopAudio(int id);
// One frame (32-byte header and payload, `length` bytes): bytes taken by the
// component it went to, or 0 when it was dropped.
int x_player_inputData(int id, const uint8_t* frame, int length);
int x_player_setYUVCallback(int id, PlayerYUVCallback callback, void* context);
int x_player_setPCMCallback(int id, PlayerPCMCallback callback, void* context);
int x_player_startTalk(int id, PlayerTalkDataCallback callback, void* context);
int x_player_stopTalk(int id);
int x_player_startRecord(int id, const char* path, int width, int height, int frame_rate);
// 1 when anything was written, else 0.
int x_player_stopRecord(int id);
int x_player_capturePicture(int id, const char* path);
int x_player_startDownload(int id, const char* path);
// 1 when the file holds everything the download took, else 0.
int x_player_stopDownload(int id);
// Payload bytes of record data the instance's download took (frame headers
// not counted): compare this, not the bytes received, with the record's
// size to tell when a download is complete. -3 for a bad id.
int64_t x_player_getDownloadedBytes(int id);

// The clock that instances created from now on use for their waits (the
// system clock when null). For tests.
void x_player_setClock(qvt::Clock* clock);
