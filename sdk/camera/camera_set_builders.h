// Body builders of the camera commands that carry data. Each writes the CGI
// name, "?" and the key=value list of its command into a body area of the
// given capacity and refuses (0) what would not fit; none writes past it.
// They are called by CAPCameraPacket with a present record of the command's
// exact size (any length for the text arguments).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/request_fields.h"


// The plain form: the command's field list in order, "&" between pairs.
int BuildFieldBody(const CameraCommandInfo& command, const void* record, int length, char* body,
                   size_t capacity);

// set_network.cgi: the field list, and the values on the console.
int BuildSetNetworkBody(const CameraCommandInfo& command, const void* record, int length,
                        char* body, size_t capacity);
// set_datetime.cgi: "now" only when now is not 0, else the daylight keys.
int BuildSetDatetimeBody(const CameraCommandInfo& command, const void* record, int length,
                         char* body, size_t capacity);
// camera_control.cgi: a text under "ssid" (param 38) or "passwd" (param 39),
// else the number under "value".
int BuildCameraControlBody(const CameraCommandInfo& command, const void* record, int length,
                           char* body, size_t capacity);
// get_record_file.cgi: start and end as local standard seconds, always
// page 0 of 2048 entries.
int BuildRecordSearchBody(const CameraCommandInfo& command, const void* record, int length,
                          char* body, size_t capacity);
// get_mclog.cgi: start and end as local standard seconds.
int BuildDeviceLogBody(const CameraCommandInfo& command, const void* record, int length,
                       char* body, size_t capacity);
// serial_transparent.cgi: one of two fixed hex texts by the record's number.
int BuildSerialTransparentBody(const CameraCommandInfo& command, const void* record, int length,
                               char* body, size_t capacity);
// A NUL-ended text of any length under the command's single key.
int BuildTextArgumentBody(const CameraCommandInfo& command, const void* record, int length,
                          char* body, size_t capacity);
// serial_input.cgi: the text and the length the caller gave.
int BuildSerialInputBody(const CameraCommandInfo& command, const void* record, int length,
                         char* body, size_t capacity);
// set_alarm_times.cgi: 28 groups of four keys, each group ending in "&".
int BuildAlarmTimesBody(const CameraCommandInfo& command, const void* record, int length,
                        char* body, size_t capacity);
// set_area_alarm_switch.cgi: 16 "alarmswitch[n]=v&" groups.
int BuildAreaAlarmSwitchBody(const CameraCommandInfo& command, const void* record, int length,
                             char* body, size_t capacity);

// A calendar time as seconds by the platform's local-time conversion with
// the daylight-saving flag 0 (the fields count as local standard time),
// written as a signed 32-bit number; -1 when it cannot be converted.
int32_t LocalStandardSeconds(const tagDateTime& time);
