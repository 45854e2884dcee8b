// The camera-control command every camera screen steers the picture with
// (command 8230 and its 72-byte record), and the three stream presets the
// live views send whenever they open or switch a stream: HD, SD and
// fluent, three commands each with pauses between them. The pauses block
// the calling thread (the main thread in the live views), so they go
// through the screen's sleeper: a test's records them and moves its clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "base/clock.h"

namespace qvt {

class QVTDevice;

// The camera-control command (8230).
inline constexpr int32_t kCameraControlCommand = 8230;
// The camera-parameter request (8229), answered by CameraParam.
inline constexpr int32_t kCameraParamsCommand = 8229;

// Camera-control settings the live views send.
namespace CameraControl {
inline constexpr int32_t kBrightness = 1;
inline constexpr int32_t kContrast = 2;
inline constexpr int32_t kMirror = 5;  // 0 none, 1 up-down, 2 left-right, 3 both
inline constexpr int32_t kDefaults = 7;
inline constexpr int32_t kInfrared = 14;  // 1 on, 0 off
}  // namespace CameraControl

// The live sub-streams, as OpenStream numbers them.
enum class StreamMode : int32_t { kHD = 0, kSD = 1, kFluent = 2 };

// P2PMode of a relayed connection: HD asks for a lower bit rate over it.
inline constexpr int32_t kP2PModeRelayed = 6;

using PresetPause = std::function<bool(Duration)>;

// Sends {param, value} with a zeroed text. Fire and forget: false only when
// the device refused to queue it.
bool SendCameraControl(QVTDevice& device, int32_t param, int32_t value);

// The presets: {6, 20}, 100 ms, {13, 1024 or 512 relayed}, 100 ms, {21, 0};
// {12, 15}, 300 ms, {19, 384}, 300 ms, {22, 0}; {17, 10}, 100 ms,
// {20, 128}, 100 ms, {23, 0}. The relayed test is made when HD's second
// step is built, so a connection that changed meanwhile counts.
void SetHDValue(QVTDevice& device, const PresetPause& sleep);
void SetSDValue(QVTDevice& device, const PresetPause& sleep);
void SetFluentValue(QVTDevice& device, const PresetPause& sleep);
void SendStreamPreset(QVTDevice& device, StreamMode mode, const PresetPause& sleep);

// The frame rate a preset sets, which a local recording of that mode uses.
int32_t PresetFrameRate(StreamMode mode);

}  // namespace qvt
