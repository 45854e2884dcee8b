// Parsers of the camera's get answers: each fills a cleared record of its
// command from the answer text and returns 1 when the record counts (the
// dispatcher then reports it) or 0 when it does not (the answer is
// dropped). The command table names the parser of each code.
#pragma once

// Returns 1 exactly when the reader's check over the network key table succeeds, as every parser
// built by the key-list macro does.
int ParseNetworkAnswer(const char* answer, void* record);         // 8193
int ParseUsersAnswer(const char* answer, void* record);           // 8195
int ParseDdnsAnswer(const char* answer, void* record);            // 8197
int ParseFtpAnswer(const char* answer, void* record);             // 8199
int ParseMailAnswer(const char* answer, void* record);            // 8201
// Only the ten required PTZ keys decide the result; the sixteen preset flags never make it 0.
int ParsePtzAnswer(const char* answer, void* record);             // 8209
int ParseWifiAnswer(const char* answer, void* record);            // 8211
int ParseDatetimeAnswer(const char* answer, void* record);        // 8214
int ParseAlarmAnswer(const char* answer, void* record);           // 8216
int ParseRecordScheduleAnswer(const char* answer, void* record);  // 8225
int ParseCameraParamsAnswer(const char* answer, void* record);    // 8229
// Every status key is optional.
int ParseStatusAnswer(const char* answer, void* record);          // 9985
int ParseApWifiAnswer(const char* answer, void* record);          // 9987
int ParseLoginAnswer(const char* answer, void* record);           // 9989
// Returns 0 when ap_number= is missing, zero or negative; otherwise it fills at most
// kWifiSearchResultMax entries.
int ParseWifiScanAnswer(const char* answer, void* record);        // 9991
int ParseOnvifAnswer(const char* answer, void* record);           // 9993
int ParseRtspAnswer(const char* answer, void* record);            // 9995
int ParseOnlineUserAnswer(const char* answer, void* record);      // 9997
// Always returns 1, even when the answer holds none of its keys.
int ParseAlarmCamListAnswer(const char* answer, void* record);    // 10003
int ParseLanguageAnswer(const char* answer, void* record);        // 10012
// Always returns 1 and reads every list slot, since no count key is read.
int ParseAlarmPtzListAnswer(const char* answer, void* record);    // 10015
int ParseDoorbellUserAnswer(const char* answer, void* record);    // 10018
int ParseWakeWordAnswer(const char* answer, void* record);        // 10027
int ParseWifiModuleAnswer(const char* answer, void* record);      // 10029
int ParseSmartLightAnswer(const char* answer, void* record);      // 10031
int ParseWifiListAnswer(const char* answer, void* record);        // 10032
int ParseSmartRecordAnswer(const char* answer, void* record);     // 10039
// Returns 0 when num= yields no positive count.
int ParsePushServiceListAnswer(const char* answer, void* record);  // 10041
// Returns 0 when " num=" yields no positive count.
int ParsePresetStatusAnswer(const char* answer, void* record);    // 10042
int ParseWebTelnetAnswer(const char* answer, void* record);       // 10043
int ParseBuzzerAnswer(const char* answer, void* record);          // 10046
// Always returns 1 after reading all seven days.
int ParseAlarmTimesAnswer(const char* answer, void* record);      // 10049
int ParseAlarmSwitchAnswer(const char* answer, void* record);     // 10053
int ParseP2pUserAnswer(const char* answer, void* record);         // 10054
int ParseBatDoorbellAnswer(const char* answer, void* record);     // 10057
// Always returns 1, whatever the answer holds.
int ParseAreaAlarmSwitchAnswer(const char* answer, void* record);  // 24837
