// The WVR client's parameter answers: which code and record reach which
// method of QVTWVRParamDelegate, each only at the record's exact size. The
// recorder object checks every answer here before anyone hears of it
// (wifi_video_recorder.cpp adds what it takes from some answers itself).
#include "device/device_delegates.h"
#include "sdk/wvr/nas_command.h"

namespace qvt {

namespace {

using D = QVTWVRParamDelegate;

constexpr AnswerRow<D> kWvrAnswerRows[] = {
    Answer<&D::WVRDeviceStatusParam>(kNasGetStatus),
    Answer<&D::WVRCameraParam>(kNasGetCamera),
    Answer<&D::WVRDateParam>(kNasGetDatetime),
    Answer<&D::WVRRecordScheduleParam>(kNasGetRecordSchedule),
    Answer<&D::WVRAlarmParam>(kNasGetAlarm),
    Answer<&D::WVREmailParam>(kNasGetMail),
    Answer<&D::WVRApParam>(kNasGetApWifi),
    Answer<&D::WVRWifiParam>(kNasGetWifi),
    Answer<&D::WVRApList>(kNasWifiScan),
    Answer<&D::WVRUserInfoParam>(kNasGetUsers),
    Answer<&D::WVRCameraListParam>(kNasSearchCamera),
    Answer<&D::SmartPlugStatus>(kNasGetSmartPlugRelay),
    Answer<&D::SmartPlugKey>(kNasGetSmartPlugKey),
    Answer<&D::WVRSmartAlarm>(kNasGetAlarmPnpCam),
    Answer<&D::WVRDevListParam>(kNasGetAlarmList),
    Answer<&D::WVRChannelSceneParam>(kNasGetChannelScene),
};
static_assert(AnswerCatalog<D>::Distinct(kWvrAnswerRows));

constexpr AnswerCatalog<D> kWvrAnswers{kWvrAnswerRows, &D::SetParamResult};

}  // namespace

const AnswerCatalog<QVTWVRParamDelegate>& QVTWVRParamDelegate::Catalog() { return kWvrAnswers; }

}  // namespace qvt
