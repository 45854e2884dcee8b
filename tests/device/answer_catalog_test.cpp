// The answer catalogs: a new answer is one row (a fixture protocol gains an
// answer by its row alone, dispatched by the device and delivered typed to
// its slot, its listeners and the main-thread adapter, and raw, as code and
// record, to a listener that reads it as a page does); lengths off the
// wire are checked against the row; and every typed method of both
// parameter protocols, called by hand on the main-thread adapter, reaches
// its receiver on the loop by its own row.
#include "device/answer_catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/core/main_loop.h"

namespace {

using qvt::AnswerCatalog;
using qvt::AnswerRow;
using qvt::DeviceAnswer;

// ---------------------------------------------------------------- a fixture client

struct LampRecord {
  int32_t watts;
  char name[12];
};
struct DimmerRecord {
  int32_t level;
};

constexpr int32_t kLampCode = 0x7101;
constexpr int32_t kDimmerCode = 0x7102;

class LampParamDelegate : public qvt::AnswerReceiver<LampParamDelegate> {
 public:
  static const AnswerCatalog<LampParamDelegate>& Catalog() { return *catalog; }
  static const AnswerCatalog<LampParamDelegate>* catalog;

  virtual void LampResult(int32_t command, int32_t result, int32_t deviceId) {
    Unhandled<&LampParamDelegate::LampResult>(command, result, deviceId);
  }
  virtual void LampParam(const LampRecord& r) { Unhandled<&LampParamDelegate::LampParam>(r); }
  virtual void DimmerParam(const DimmerRecord& r, int32_t deviceId) {
    Unhandled<&LampParamDelegate::DimmerParam>(r, deviceId);
  }
};

constexpr AnswerRow<LampParamDelegate> kLampRowsBefore[] = {
    qvt::Answer<&LampParamDelegate::LampParam>(kLampCode),
};
constexpr AnswerRow<LampParamDelegate> kLampRowsAfter[] = {
    qvt::Answer<&LampParamDelegate::LampParam>(kLampCode),
    qvt::Answer<&LampParamDelegate::DimmerParam>(kDimmerCode),  // the new answer
};
constexpr AnswerCatalog<LampParamDelegate> kLampCatalogBefore{kLampRowsBefore,
                                                              &LampParamDelegate::LampResult};
constexpr AnswerCatalog<LampParamDelegate> kLampCatalogAfter{kLampRowsAfter,
                                                             &LampParamDelegate::LampResult};
const AnswerCatalog<LampParamDelegate>* LampParamDelegate::catalog = &kLampCatalogBefore;

// A device of the fixture client, its answers dispatched as the camera and
// the recorder dispatch theirs.
class LampDevice : public qvt::QVTDevice {
 public:
  using QVTDevice::QVTDevice;
  qvt::DelegateSlot<LampParamDelegate>& lamp_slot() { return lamp_slot_; }
  // As the client's answer callback.
  void Receive(int32_t code, const void* data, int32_t len) {
    if (const auto answer = LampParamDelegate::Catalog().Check(ID(), code, data, len)) {
      PassAnswer(lamp_slot_, *answer);
    }
  }
  void Result(int32_t code, int32_t result) {
    PassAnswer(lamp_slot_, LampParamDelegate::Catalog().SetResult(ID(), code, result));
  }

 private:
  qvt::DelegateSlot<LampParamDelegate> lamp_slot_;
};

// Notes each typed call and whether it ran on the loop.
class LampScreen : public LampParamDelegate {
 public:
  explicit LampScreen(qvt::MainLoop& loop) : loop_(loop) {}
  void LampResult(int32_t command, int32_t result, int32_t id) override {
    Add("LampResult " + std::to_string(command) + " " + std::to_string(result) + " " +
        std::to_string(id));
  }
  void LampParam(const LampRecord& r) override {
    Add("LampParam " + std::to_string(r.watts) + " " + r.name);
  }
  void DimmerParam(const DimmerRecord& r, int32_t id) override {
    Add("DimmerParam " + std::to_string(r.level) + " " + std::to_string(id));
  }

  std::vector<std::string> heard;
  int on_loop = 0;

 private:
  void Add(std::string line) {
    on_loop += loop_.IsLoopThread() ? 1 : 0;
    heard.push_back(std::move(line));
  }
  qvt::MainLoop& loop_;
};

class AnswerCatalogTest : public ::testing::Test {
 protected:
  void TearDown() override { LampParamDelegate::catalog = &kLampCatalogBefore; }
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
};

TEST_F(AnswerCatalogTest, ANewAnswerIsOneRow) {
  LampDevice lamp(9);
  LampScreen in_slot(loop_);  // takes its calls on the client thread
  LampScreen listening(loop_);
  lamp.lamp_slot().Set(&in_slot);
  qvt::AnswerSubscription token =
      lamp.ListenToAnswers(loop_, qvt::TypedAnswers<LampParamDelegate>(listening));
  // A page's way: the raw answer, for the answers with a method.
  std::vector<std::string> raw;
  qvt::AnswerSubscription raw_token = lamp.ListenToAnswers(loop_, [&](const DeviceAnswer& a) {
    if (!LampParamDelegate::Catalog().ForMethod(a)) return;
    const auto dimmer = a.As<DimmerRecord>();
    raw.push_back(std::to_string(a.code) + " " + std::to_string(a.record.size()) + " " +
                  std::to_string(dimmer ? dimmer->level : -1) + " @" + std::to_string(a.device_id) +
                  (loop_.IsLoopThread() ? " on the loop" : " elsewhere"));
  });
  const DimmerRecord dimmer{40};
  const auto answer_from_client = [&] {
    std::thread([&] { lamp.Receive(kDimmerCode, &dimmer, sizeof dimmer); }).join();
    loop_.RunUntilIdle();
  };

  answer_from_client();
  EXPECT_TRUE(in_slot.heard.empty()) << "no row, no answer";
  EXPECT_TRUE(listening.heard.empty());
  EXPECT_TRUE(raw.empty());

  LampParamDelegate::catalog = &kLampCatalogAfter;
  answer_from_client();
  EXPECT_EQ(in_slot.heard, std::vector<std::string>{"DimmerParam 40 9"});
  EXPECT_EQ(in_slot.on_loop, 0);
  EXPECT_EQ(listening.heard, std::vector<std::string>{"DimmerParam 40 9"});
  EXPECT_EQ(listening.on_loop, 1);
  EXPECT_EQ(raw, std::vector<std::string>{std::to_string(kDimmerCode) + " 4 40 @9 on the loop"});

  // The same row serves the main-thread adapter in the slot.
  LampScreen behind_adapter(loop_);
  qvt::MainThreadAnswers<LampParamDelegate> adapter(loop_, &behind_adapter);
  lamp.lamp_slot().Set(&adapter);
  answer_from_client();
  EXPECT_EQ(behind_adapter.heard, std::vector<std::string>{"DimmerParam 40 9"});
  EXPECT_EQ(behind_adapter.on_loop, 1);
  lamp.lamp_slot().Clear();
}

TEST_F(AnswerCatalogTest, RecordsAreTakenOnlyAtTheirRowsLength) {
  LampParamDelegate::catalog = &kLampCatalogAfter;
  LampDevice lamp(3);
  LampScreen in_slot(loop_);
  LampScreen listening(loop_);
  lamp.lamp_slot().Set(&in_slot);
  qvt::AnswerSubscription token =
      lamp.ListenToAnswers(loop_, qvt::TypedAnswers<LampParamDelegate>(listening));

  // Bytes as they come off the wire: not aligned for the record.
  std::vector<uint8_t> wire(1 + sizeof(LampRecord) + 8, 0);
  LampRecord lamp_record{60, "porch"};
  std::memcpy(wire.data() + 1, &lamp_record, sizeof lamp_record);
  const void* record = wire.data() + 1;
  const auto size = static_cast<int32_t>(sizeof(LampRecord));

  struct Refused {
    const char* what;
    int32_t code;
    const void* data;
    int32_t len;
  };
  const Refused refused[] = {
      {"one byte short", kLampCode, record, size - 1},
      {"one byte over", kLampCode, record, size + 1},
      {"empty", kLampCode, record, 0},
      {"negative length", kLampCode, record, -size},
      {"no record", kLampCode, nullptr, size},
      {"a code without a row", kLampCode + 7, record, size},
  };
  for (const Refused& r : refused) {
    lamp.Receive(r.code, r.data, r.len);
    loop_.RunUntilIdle();
    EXPECT_TRUE(in_slot.heard.empty()) << r.what;
    EXPECT_TRUE(listening.heard.empty()) << r.what;
  }

  lamp.Receive(kLampCode, record, size);
  lamp.Result(0x7201, 1);
  loop_.RunUntilIdle();
  const std::vector<std::string> expected{"LampParam 60 porch", "LampResult 29185 1 3"};
  EXPECT_EQ(in_slot.heard, expected);
  EXPECT_EQ(listening.heard, expected);
  lamp.lamp_slot().Clear();
}

// An answer the catalog did not check, or one of another catalog, makes
// no typed call, even when its code has a row.
TEST_F(AnswerCatalogTest, ReceiversTakeOnlyTheirCatalogsAnswers) {
  LampParamDelegate::catalog = &kLampCatalogAfter;
  LampScreen screen(loop_);
  const DimmerRecord dimmer{7};
  DeviceAnswer forged;
  forged.code = kDimmerCode;
  forged.record = {reinterpret_cast<const uint8_t*>(&dimmer), sizeof dimmer};
  screen.ReceiveAnswer(forged);
  forged.catalog = &kLampCatalogBefore;
  screen.ReceiveAnswer(forged);
  EXPECT_TRUE(screen.heard.empty());

  auto checked = kLampCatalogAfter.Check(5, kDimmerCode, &dimmer, sizeof dimmer);
  ASSERT_TRUE(checked);
  checked->record = checked->record.first(2);  // cut after the check
  screen.ReceiveAnswer(*checked);
  EXPECT_TRUE(screen.heard.empty());
}

// ---------------------------------------------------------------- the real catalogs

// Takes every call as an answer: a receiver that overrides no typed method.
template <class Protocol>
class UnhandledRecorder : public Protocol {
 public:
  std::vector<qvt::DeviceParamType> codes;
  int set_results = 0;

 private:
  void PassUnhandled(const DeviceAnswer& answer) override {
    if (answer.kind == DeviceAnswer::Kind::kSetResult) {
      ++set_results;
    } else {
      codes.push_back(answer.code);
    }
  }
};

// A record of the row's length (or a short text or a few bytes), checked.
template <class Protocol>
DeviceAnswer ZeroAnswer(const AnswerRow<Protocol>& row, std::vector<uint8_t>& bytes) {
  bytes.assign(row.record_size > 0 ? row.record_size : 3, 0);
  if (row.size == qvt::AnswerSize::kText) bytes.assign({'a', 'b', 'c'});
  auto answer = Protocol::Catalog().Check(11, row.code, bytes.data(),
                                          static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(answer) << row.code;
  return answer ? *answer : DeviceAnswer{};
}

template <class Protocol>
void ExpectEveryTypedMethodToTakeItsRow(qvt::MainLoop& loop) {
  UnhandledRecorder<Protocol> screen;
  qvt::MainThreadAnswers<Protocol> adapter(loop, &screen);
  std::vector<qvt::DeviceParamType> typed;
  std::thread([&] {
    for (const AnswerRow<Protocol>& row : Protocol::Catalog().rows()) {
      if (!row.call) continue;
      typed.push_back(row.code);
      std::vector<uint8_t> bytes;
      // The row's typed method, called on the adapter as a receiver in
      // front of it would call it.
      row.call(adapter, ZeroAnswer(row, bytes), 11);
    }
    (adapter.*Protocol::Catalog().set_result())(1, 1, 11);
  }).join();
  EXPECT_TRUE(screen.codes.empty());
  loop.RunUntilIdle();
  EXPECT_EQ(screen.codes, typed);
  EXPECT_EQ(screen.set_results, 1);
}

TEST_F(AnswerCatalogTest, EveryTypedMethodOfTheCameraAndTheRecorderTakesItsOwnRow) {
  ExpectEveryTypedMethodToTakeItsRow<qvt::QVTIpcParamDelegate>(loop_);
  ExpectEveryTypedMethodToTakeItsRow<qvt::QVTWVRParamDelegate>(loop_);
}

}  // namespace
