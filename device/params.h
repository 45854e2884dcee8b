// The parameter commands as screens use them: the camera's and the WVR's
// command codes (the `DeviceParamType` of GetParam and SetParam) and the
// fixed records each command reads and writes. They are the clients' own
// types, so a record a screen fills goes to the wire as the client lays it
// out; screens take them from here rather than from the clients.
#pragma once

#include "device/device_codes.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_records.h"
