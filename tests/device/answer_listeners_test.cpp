// Listeners of a device's answers: any number hear each answer and set
// result on the loop, beside the delegate slot; a token that ended stops
// its listener's calls, those already queued included; a record whose
// length does not meet its row reaches no listener.
#include "device/answer_listeners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/camera.h"
#include "device/wifi_video_recorder.h"
#include "platform/core/main_loop.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/wvr/nas_command.h"

namespace {

using qvt::AnswerSubscription;
using qvt::DeviceAnswer;

// What one listener heard: "code:length@device" per answer,
// "set code=result@device" per set result.
struct HeardAnswers {
  std::vector<std::string> lines;
  qvt::AnswerListener Listener() {
    return [this](const DeviceAnswer& a) { lines.push_back(Line(a)); };
  }
  static std::string Line(const DeviceAnswer& a) {
    if (a.kind == DeviceAnswer::Kind::kSetResult) {
      return "set " + std::to_string(a.code) + "=" + std::to_string(a.result) + "@" +
             std::to_string(a.device_id);
    }
    return std::to_string(a.code) + ":" + std::to_string(a.record.size()) + "@" +
           std::to_string(a.device_id);
  }
};

class WvrWifiScreen : public qvt::QVTWVRParamDelegate {
 public:
  void WVRWifiParam(const tag_STRU_NAS_WIFI_PARAM& r) override {
    heard.push_back(std::string("WVRWifiParam ") + r.ssid);
  }
  void SetParamResult(int32_t command, int32_t result, int32_t id) override {
    heard.push_back("SetParamResult " + std::to_string(command) + " " + std::to_string(result) +
                    " " + std::to_string(id));
  }
  std::vector<std::string> heard;
};

class AnswerListenersTest : public ::testing::Test {
 protected:
  // As the client's threads do.
  template <class Fn>
  static void FromClientThread(Fn&& fn) {
    std::thread(std::forward<Fn>(fn)).join();
  }
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
};

TEST_F(AnswerListenersTest, EveryListenerOfADeviceHearsEachAnswerBesideItsSlot) {
  qvt::QVTWifiVideoRecorder wvr(4);
  WvrWifiScreen in_slot;
  wvr.setWvrParamDelegate(&in_slot);
  HeardAnswers first;
  WvrWifiScreen typed;
  AnswerSubscription first_token = wvr.ListenToAnswers(loop_, first.Listener());
  AnswerSubscription typed_token =
      wvr.ListenToAnswers(loop_, qvt::TypedAnswers<qvt::QVTWVRParamDelegate>(typed));

  FromClientThread([&] {
    auto wifi = std::make_unique<tag_STRU_NAS_WIFI_PARAM>();
    std::strcpy(wifi->ssid, "attic");
    wvr.ProcessGetParam(kNasGetWifi, wifi.get(), sizeof *wifi);
    std::strcpy(wifi->ssid, "changed");  // the client's record is only valid during the call
    wvr.ProcessSetParam(kNasSetWifi, 1);
  });
  EXPECT_EQ(in_slot.heard, (std::vector<std::string>{"WVRWifiParam attic",
                                                     "SetParamResult " +
                                                         std::to_string(kNasSetWifi) + " 1 4"}));
  EXPECT_TRUE(first.lines.empty()) << "listeners hear on the loop";
  EXPECT_TRUE(typed.heard.empty());

  loop_.RunUntilIdle();
  EXPECT_EQ(first.lines,
            (std::vector<std::string>{
                std::to_string(kNasGetWifi) + ":" + std::to_string(sizeof(tag_STRU_NAS_WIFI_PARAM)) +
                    "@4",
                "set " + std::to_string(kNasSetWifi) + "=1@4"}));
  EXPECT_EQ(typed.heard, in_slot.heard);
  wvr.setWvrParamDelegate(nullptr);
}

TEST_F(AnswerListenersTest, ATokenThatEndedStopsItsListenerQueuedCallsIncluded) {
  qvt::QVTWifiVideoRecorder wvr(6);
  const tag_STRU_NAS_DATETIME_PARAM date{};
  const auto answer = [&] { wvr.ProcessGetParam(kNasGetDatetime, &date, sizeof date); };

  HeardAnswers stays;
  AnswerSubscription stays_token = wvr.ListenToAnswers(loop_, stays.Listener());

  // Ended before the answer.
  HeardAnswers before;
  AnswerSubscription before_token = wvr.ListenToAnswers(loop_, before.Listener());
  before_token.End();
  EXPECT_FALSE(before_token.Listening());

  // Ended while the answer waits on the loop, its listener freed with it.
  auto gone = std::make_unique<HeardAnswers>();
  auto gone_token = std::make_unique<AnswerSubscription>(wvr.ListenToAnswers(loop_, gone->Listener()));

  // One listener ends another's token from inside its call, and its own.
  HeardAnswers ended_by_other;
  AnswerSubscription ended_by_other_token;
  int ender_calls = 0;
  AnswerSubscription ender_token;
  ender_token = wvr.ListenToAnswers(loop_, [&](const DeviceAnswer&) {
    ++ender_calls;
    ended_by_other_token.End();
    ender_token.End();
  });
  ended_by_other_token = wvr.ListenToAnswers(loop_, ended_by_other.Listener());

  // Replaced by a new listening: the old one ends.
  HeardAnswers replaced;
  HeardAnswers replacing;
  AnswerSubscription moving = wvr.ListenToAnswers(loop_, replaced.Listener());
  moving = wvr.ListenToAnswers(loop_, replacing.Listener());

  FromClientThread([&] {
    answer();
    answer();
  });
  gone_token.reset();
  gone.reset();
  loop_.RunUntilIdle();

  const std::string line = std::to_string(kNasGetDatetime) + ":" + std::to_string(sizeof date) + "@6";
  EXPECT_EQ(stays.lines, (std::vector<std::string>{line, line}));
  EXPECT_EQ(replacing.lines, stays.lines);
  EXPECT_TRUE(before.lines.empty());
  EXPECT_TRUE(replaced.lines.empty());
  EXPECT_TRUE(ended_by_other.lines.empty());
  EXPECT_EQ(ender_calls, 1) << "its second call was queued when it ended";
  EXPECT_FALSE(ender_token.Listening());
}

TEST_F(AnswerListenersTest, ATokenMayOutliveItsDevice) {
  HeardAnswers heard;
  AnswerSubscription token;
  {
    qvt::QVTWifiVideoRecorder wvr(8);
    token = wvr.ListenToAnswers(loop_, heard.Listener());
    FromClientThread([&] { wvr.ProcessSetParam(kNasSetWifi, 0); });
  }
  // An answer given before the device went still arrives; ending then has
  // nothing to take out.
  loop_.RunUntilIdle();
  EXPECT_EQ(heard.lines.size(), 1u);
  token.End();
  EXPECT_FALSE(token.Listening());
}

// Every record row of both clients: a listener hears the record at its
// row's length and nothing at any other.
template <class Protocol, class Device>
void ExpectListenersToTakeOnlyRowLengths(Device& device, qvt::MainLoop& loop) {
  HeardAnswers heard;
  AnswerSubscription token = device.ListenToAnswers(loop, heard.Listener());
  std::vector<uint8_t> buffer(8192, 0);
  for (const auto& row : Protocol::Catalog().rows()) {
    if (row.size != qvt::AnswerSize::kExact && row.size != qvt::AnswerSize::kAtLeast) continue;
    const auto size = static_cast<int32_t>(row.record_size);
    for (const int32_t len : {size - 1, size + 1, 0, -size}) {
      if (row.size == qvt::AnswerSize::kAtLeast && len > size) continue;
      device.ProcessGetParam(row.code, buffer.data(), len);
    }
    device.ProcessGetParam(row.code, nullptr, size);
    loop.RunUntilIdle();
    EXPECT_TRUE(heard.lines.empty()) << row.code;
    heard.lines.clear();

    device.ProcessGetParam(row.code, buffer.data(), size);
    loop.RunUntilIdle();
    EXPECT_EQ(heard.lines, std::vector<std::string>{std::to_string(row.code) + ":" +
                                                    std::to_string(size) + "@" +
                                                    std::to_string(device.ID())});
    heard.lines.clear();
  }
}

TEST_F(AnswerListenersTest, RecordsOfTheWrongLengthReachNoListener) {
  qvt::QVTCamera camera(2);
  ExpectListenersToTakeOnlyRowLengths<qvt::QVTIpcParamDelegate>(camera, loop_);
  qvt::QVTWifiVideoRecorder wvr(3);
  ExpectListenersToTakeOnlyRowLengths<qvt::QVTWVRParamDelegate>(wvr, loop_);

  // A text with a zero byte within its length.
  HeardAnswers heard;
  AnswerSubscription token = camera.ListenToAnswers(loop_, heard.Listener());
  camera.ProcessGetParam(CGI_P2P_GET_FILE_MD5, "ab\0d", 4);
  camera.ProcessGetParam(CGI_P2P_GET_FILE_MD5, "abcd", 4);
  loop_.RunUntilIdle();
  EXPECT_EQ(heard.lines, std::vector<std::string>{std::to_string(CGI_P2P_GET_FILE_MD5) + ":4@2"});
}

// Answers from a client thread while the main thread listens and ends,
// over and over: no listener hears anything after its token ended.
TEST_F(AnswerListenersTest, ListeningAndEndingWhileAnswersComeIn) {
  qvt::QVTWifiVideoRecorder wvr(5);
  constexpr int kAnswers = 400;
  constexpr int kListenings = 40;
  std::atomic<bool> client_done{false};
  std::thread client([&] {
    const tagSmartPlugRelay relay{};
    for (int i = 0; i < kAnswers; ++i) wvr.ProcessGetParam(kNasGetSmartPlugRelay, &relay, sizeof relay);
    client_done = true;
  });
  struct Listening {
    AnswerSubscription token;
    bool ended = false;
    int late_calls = 0;
    int calls = 0;
  };
  std::vector<std::unique_ptr<Listening>> listenings;
  for (int i = 0; i < kListenings; ++i) {
    auto l = std::make_unique<Listening>();
    Listening* raw = l.get();
    l->token = wvr.ListenToAnswers(loop_, [raw](const DeviceAnswer&) {
      ++raw->calls;
      if (raw->ended) ++raw->late_calls;
    });
    listenings.push_back(std::move(l));
    loop_.RunUntilIdle();
    if (i % 2 == 0) {
      listenings[i / 2]->token.End();
      listenings[i / 2]->ended = true;
    }
  }
  client.join();
  loop_.RunUntilIdle();
  int late = 0;
  for (const auto& l : listenings) late += l->late_calls;
  EXPECT_EQ(late, 0);
  EXPECT_TRUE(client_done);
}

}  // namespace
