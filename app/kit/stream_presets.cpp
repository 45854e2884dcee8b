/*
 * Builds and sends the camera-control record and the three fixed stream presets. Each preset is a
 * three-step table that SendSteps walks in order, pausing through the caller's sleeper between
 * steps. For HD, SendSteps lowers the second value when the connection is relayed.
 * SendStreamPreset picks the table by mode, and PresetFrameRate returns the same number as each
 * table's first value (20, 15, 10).
 */
#include "app/kit/stream_presets.h"

#include "device/device.h"
#include "device/params.h"

namespace qvt {

namespace {

using std::chrono::milliseconds;

struct PresetStep {
  int32_t param;
  int32_t value;
};

// Pauses come only before steps 1 and 2, so a preset sleeps twice (200 ms for HD and fluent, 600
// ms for SD). An empty sleeper sends all three steps back to back. Neither the sleeper's result
// nor a send's result is looked at, so a refused step does not stop the later ones.
void SendSteps(QVTDevice& device, const PresetStep (&steps)[3], milliseconds pause,
               const PresetPause& sleep, bool hd) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && sleep) sleep(pause);
    int32_t value = steps[i].value;
    // P2PMode is read here, after the first pause. HD then sends {13, 512} instead of {13, 1024}
    // if the connection is relayed by that moment.
    if (hd && i == 1 && device.P2PMode() == kP2PModeRelayed) value = 512;
    SendCameraControl(device, steps[i].param, value);
  }
}

}  // namespace

bool SendCameraControl(QVTDevice& device, int32_t param, int32_t value) {
  CameraControlParam record{};
  record.param = param;
  record.value = value;
  return device.SetParam(&record, kCameraControlCommand, static_cast<int32_t>(sizeof(record)));
}

void SetHDValue(QVTDevice& device, const PresetPause& sleep) {
  static constexpr PresetStep kSteps[3] = {{6, 20}, {13, 1024}, {21, 0}};
  SendSteps(device, kSteps, milliseconds(100), sleep, true);
}

void SetSDValue(QVTDevice& device, const PresetPause& sleep) {
  static constexpr PresetStep kSteps[3] = {{12, 15}, {19, 384}, {22, 0}};
  SendSteps(device, kSteps, milliseconds(300), sleep, false);
}

void SetFluentValue(QVTDevice& device, const PresetPause& sleep) {
  static constexpr PresetStep kSteps[3] = {{17, 10}, {20, 128}, {23, 0}};
  SendSteps(device, kSteps, milliseconds(100), sleep, false);
}

void SendStreamPreset(QVTDevice& device, StreamMode mode, const PresetPause& sleep) {
  // A value outside the three enumerators matches no case and sends nothing.
  switch (mode) {
    case StreamMode::kHD: return SetHDValue(device, sleep);
    case StreamMode::kSD: return SetSDValue(device, sleep);
    case StreamMode::kFluent: return SetFluentValue(device, sleep);
  }
}

int32_t PresetFrameRate(StreamMode mode) {
  switch (mode) {
    case StreamMode::kHD: return 20;
    case StreamMode::kSD: return 15;
    case StreamMode::kFluent: return 10;
  }
  // Reached only for a StreamMode outside the three enumerators. It answers SD's rate.
  return 15;
}

}  // namespace qvt
