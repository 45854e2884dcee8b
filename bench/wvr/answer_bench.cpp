// Reading a recorder's record-file list of 1000 files: the one-pass parser
// against the item-by-item look-up it replaces (each of the 7000 items
// searched from the start of the answer), measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "sdk/wvr/nas_packet.h"
#include "tests/sdk/wvr/record_list_reference.h"

namespace {

// A count line, then seven var lines per file indexed by file number, so 1000 files give 7000
// items.
std::string RecordListAnswer(int files) {
  std::string a = "var record_num0=" + std::to_string(files) + ";\r\n";
  char line[512];
  for (int i = 0; i < files; ++i) {
    snprintf(line, sizeof(line),
             "var record_name0[%d]=\"/mnt/disk0/record/ch%d/20240229/%06d_%d.h264\";\r\n"
             "var record_channel0[%d]=%d;\r\nvar record_size0[%d]=%d;\r\n"
             "var record_alarmtype0[%d]=%d;\r\nvar record_starttime0[%d]=%d;\r\n"
             "var record_endtime0[%d]=%d;\r\nvar record_partition0[%d]=%d;\r\n",
             i, i % 4, i, i % 4, i, i % 4, i, 1 << 20, i, i % 3, i, 1709164800 + 60 * i, i,
             1709164860 + 60 * i, i, 0);
    a += line;
  }
  return a;
}

// Summing sizes makes the parser's output used; each file has size 1 << 20, so 1000 files sum to
// 1048576000.
void Count(const tag_STRU_NAS_RECORD_FILE* file, void* ctx) {
  *static_cast<int64_t*>(ctx) += file->size;
}

void BM_RecordList1000_OnePass(benchmark::State& state) {
  const std::string answer = RecordListAnswer(1000);
  for (auto _ : state) {
    int64_t sum = 0;
    // The parser calls Count once per file, passing &sum as its context.
    CAPNasPacket::UnPacketRecordFileListV2(answer.c_str(), &Count, &sum);
    benchmark::DoNotOptimize(sum);
  }
  // Both record-list benchmarks report throughput over the same answer text, so their rates
  // compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_RecordList1000_OnePass)->Unit(benchmark::kMicrosecond);

// Reference: every item looked up from the start of the answer.
void BM_RecordList1000_ItemByItem(benchmark::State& state) {
  const std::string answer = RecordListAnswer(1000);
  for (auto _ : state) {
    auto files = ReadRecordFilesItemByItem(answer.c_str());
    benchmark::DoNotOptimize(files.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_RecordList1000_ItemByItem)->Unit(benchmark::kMicrosecond);

// The largest record: 8 zones x 16 places of alarm accessories, all listed.
void BM_AlarmAccessoryList(benchmark::State& state) {
  // The answer is built once outside the timed loop, so only parsing is measured.
  std::string answer;
  char line[256];
  for (int z = 0; z < kNasAlarmZones; ++z) {
    for (int p = 0; p < kNasAlarmPlaces; ++p) {
      snprintf(line, sizeof(line),
               "var alarmcam[%d][%d]=1;var alarmkey[%d][%d]=%d;var alarmptz[%d][%d]=0;"
               "var alarmlinkchnl[%d][%d]=%d;var alarmalias[%d][%d]=\"zone%d-%d\";"
               "var alarmbound[%d][%d]=1;\r\n",
               z, p, z, p, z * 16 + p, z, p, z, p, z % 4, z, p, z, p, z, p);
      answer += line;
    }
    answer += "var alarmaudio[" + std::to_string(z) + "]=1;\r\n";
  }
  answer += "var zonestatus=255;\r\n";
  // One list is reused for every iteration.
  tagSTRU_WVR_ALARM_DEVICE_LIST list;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CAPNasPacket::UnPacketAlarmDeviceList(answer.c_str(), &list));
  }
}
BENCHMARK(BM_AlarmAccessoryList)->Unit(benchmark::kMicrosecond);

// Prints the runs as usual and, at the end, the one-pass parser's speed-up.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each run's time is stored under its benchmark name before the usual printing.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Runs after all benchmarks; a name that was filtered out reads as 0 through operator[], so the
  // ratio line is skipped.
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double fast = times_["BM_RecordList1000_OnePass"];
    const double reference = times_["BM_RecordList1000_ItemByItem"];
    if (fast > 0 && reference > 0) {
      printf("record list of 1000 files: %.1f us one pass, %.1f us item by item (%.1fx)\n", fast,
             reference, reference / fast);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Arguments the library does not know end the program with status 1 before any run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
