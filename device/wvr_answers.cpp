// The WVR client's parameter answers: which code and record reach which
// method of QVTWVRParamDelegate, each only at the record's exact size. The
// recorder object checks every answer here before anyone hears of it
// (wifi_video_recorder.cpp adds what it takes from some answers itself).
#include "device/device_delegates.h"
#include "sdk/wvr/nas_command.h"

namespace qvt {

namespace {

using RecorderParams = QVTWVRParamDelegate;

constexpr AnswerRow<RecorderParams> kWvrAnswerRows[] = {
    Answer<&RecorderParams::WVRDeviceStatusParam>(kNasGetStatus),
    Answer<&RecorderParams::WVRCameraParam>(kNasGetCamera),
    Answer<&RecorderParams::WVRDateParam>(kNasGetDatetime),
    Answer<&RecorderParams::WVRRecordScheduleParam>(kNasGetRecordSchedule),
    Answer<&RecorderParams::WVRAlarmParam>(kNasGetAlarm),
    Answer<&RecorderParams::WVREmailParam>(kNasGetMail),
    Answer<&RecorderParams::WVRApParam>(kNasGetApWifi),
    Answer<&RecorderParams::WVRWifiParam>(kNasGetWifi),
    Answer<&RecorderParams::WVRApList>(kNasWifiScan),
    Answer<&RecorderParams::WVRUserInfoParam>(kNasGetUsers),
    Answer<&RecorderParams::WVRCameraListParam>(kNasSearchCamera),
    Answer<&RecorderParams::SmartPlugStatus>(kNasGetSmartPlugRelay),
    Answer<&RecorderParams::SmartPlugKey>(kNasGetSmartPlugKey),
    Answer<&RecorderParams::WVRSmartAlarm>(kNasGetAlarmPnpCam),
    Answer<&RecorderParams::WVRDevListParam>(kNasGetAlarmList),
    Answer<&RecorderParams::WVRChannelSceneParam>(kNasGetChannelScene),
};
static_assert(AnswerCatalog<RecorderParams>::DistinctCodes(kWvrAnswerRows));

constexpr AnswerCatalog<RecorderParams> kWvrAnswers{
    kWvrAnswerRows, &RecorderParams::SetParamResult};

}  // namespace

const AnswerCatalog<QVTWVRParamDelegate>& QVTWVRParamDelegate::Catalog() { return kWvrAnswers; }

}  // namespace qvt
