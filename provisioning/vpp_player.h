// The sound-wave player: flat functions over an opaque player object. A
// play call turns its payload into tone codes on the caller's thread, queues
// them and returns; an encoder thread renders the queued items as tones into
// a small buffer pool and a player thread hands the buffers to the output
// (the speaker, or a WAV file written when the playback ends). Items play in
// the order they were queued, each followed by its mute interval of silence.
//
// Functions return 0 or -1 (or a boolean). Limits: a network name or device
// ID of 1 to 32 bytes, a password of at most 32 bytes, a text of 1 to 150
// characters from "0123456789abcdef"; a call outside them plays nothing and
// returns -1.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "platform/audio/audio_queue.h"

struct VppPlayer;

enum VppState { VPP_STATE_PLAYING = 1, VPP_STATE_STOPPED = 2, VPP_STATE_STOPPING = 3 };
enum VppOutputType { VPP_OUTPUT_WAV_FILE = 1, VPP_OUTPUT_OPENAL = 2 };

struct VppOptions {
  qvt::Clock* clock = nullptr;          // nullptr: qvt::DefaultClock()
  qvt::AudioBackend* audio = nullptr;   // nullptr: the default back end at each playback
};

// A stopped player: speaker output, tone table 15000 + 200 x code Hz,
// volume 1.0.
VppPlayer* vp_create();
VppPlayer* vp_createWithOptions(const VppOptions& options);
// Releases the player. One that is still playing finishes what was queued
// on its own threads first and then frees itself.
void vp_destroy(VppPlayer* player);

// Queue a payload; played max(play_count, 1) times, each followed by
// `mute_interval` ms of silence.
int vp_playSSIDWiFi(VppPlayer* player, const uint8_t* ssid, int ssid_len, const uint8_t* password,
                    int password_len, int play_count, int mute_interval);
int vp_playWiFi(VppPlayer* player, const uint8_t* id, int id_len, const uint8_t* password,
                int password_len, int play_count, int mute_interval);
int vp_playString(VppPlayer* player, const char* string, int play_count, int mute_interval);
int vp_play(VppPlayer* player, const char* text, int length, int play_count, int mute_interval);
// What every play ends in: converts the text, queues it with `priority` and
// starts a playback when none runs.
int vpp_play(VppPlayer* player, const char* text, int length, int play_count, int mute_interval,
             int priority);

// Stops a playback: the tone being rendered ends at once, queued items are
// dropped, and what the output already holds drains before it returns.
void vpp_stop(VppPlayer* player);
bool vp_isStopped(VppPlayer* player);
int vpp_state(VppPlayer* player);
// Players not yet freed, in the whole process (for tests and diagnostics).
int vpp_livePlayers();

// Amplitude factor of the tones that follow (1.0 full scale; not checked).
void vp_setVolume(VppPlayer* player, double volume);
// Installs the tone table for codes 0 to 18; `count` must be 19. The table
// is copied; items already queued keep theirs.
int vp_setFreqs(VppPlayer* player, const int32_t* table, int count);
// 0 selects the WAV-file output, 1 the speaker; a change stops a playback
// first. Other values do nothing and return -1.
int vp_setPlayerType(VppPlayer* player, int type);
int vpp_outputType(VppPlayer* player);
// The file the WAV-file output writes at the end of a playback (default
// "player.wav"; 1 to 63 bytes).
int vp_setWavPlayer(VppPlayer* player, const char* name);
// Loads a WAV file to mix under the tones, repeated after `gap_ms` of
// silence; -1 (nothing mixed) when it is not a WAV file.
int vp_mixWav(VppPlayer* player, const char* path, int gap_ms);
