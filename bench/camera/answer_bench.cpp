// Reading a record-search answer of 2048 entries (the most one search asks
// for) into its callbacks, against two references on the same text: one
// strstr pass over it (the floor: touching every byte once) and the same
// fields read key by key with the extractors (a search of the answer per
// value, which grows with the square of the list).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sdk/camera/camera_packet.h"
#include "sdk/camera/camera_records.h"

namespace {

std::string RecordListAnswer(int entries) {
  std::string text = "var record_num0=" + std::to_string(entries) + ";\r\n";
  char line[256];
  for (int i = 0; i < entries; ++i) {
    snprintf(line, sizeof(line),
             "var record_name0[%d]=\"20240101%06d_010.h264\";\r\nvar record_size0[%d]=%d;\r\n"
             "var record_time0[%d]=%d;\r\nvar record_alarm0[%d]=%d;\r\n",
             i, i, i, 1000000 + i, i, 1700000000 + 60 * i, i, i % 2);
    text += line;
  }
  return text;
}

const std::string& Answer() {
  static const std::string text = RecordListAnswer(kCameraRecordSearchMax);
  return text;
}

void Count(const tag_STRU_SDCARD_RECORD_FILE* file, void* sum) {
  *static_cast<int64_t*>(sum) += file->size;
}

void BM_RecordListOnePass(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) {
    int64_t sum = 0;
    CAPCameraPacket::ParseRecordFileList(text.c_str(), &Count, &sum);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["entries"] = kCameraRecordSearchMax;
}
BENCHMARK(BM_RecordListOnePass)->Unit(benchmark::kMicrosecond);

// Reference: one strstr over the whole text for a key it does not hold.
void BM_ReferenceStrstrPass(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) benchmark::DoNotOptimize(strstr(text.c_str(), "record_none0[0]="));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReferenceStrstrPass)->Unit(benchmark::kMicrosecond);

// Reference: each of the 4 x 2048 values found with its own key search.
void BM_ReferenceKeyByKey(benchmark::State& state) {
  const std::string& text = Answer();
  char key[64];
  for (auto _ : state) {
    int64_t sum = 0;
    tag_STRU_SDCARD_RECORD_FILE file{};
    for (int i = 0; i < kCameraRecordSearchMax; ++i) {
      snprintf(key, sizeof(key), "record_name0[%d]=", i);
      CAPPacket::GetQuotedValue(text.c_str(), key, file.name);
      snprintf(key, sizeof(key), "record_size0[%d]=", i);
      CAPPacket::GetIntValue(text.c_str(), key, &file.size);
      snprintf(key, sizeof(key), "record_time0[%d]=", i);
      int32_t time = 0;
      CAPPacket::GetIntValue(text.c_str(), key, &time);
      snprintf(key, sizeof(key), "record_alarm0[%d]=", i);
      CAPPacket::GetIntValue(text.c_str(), key, &file.alarm);
      sum += file.size;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReferenceKeyByKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
