// The record-file list read the plain way: every item of every file looked
// up from the start of the answer with the generic extractors. Slow on long
// lists, obviously right; the tests and the benchmark hold the one-pass
// parser against it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sdk/wvr/nas_packet.h"

inline std::vector<tag_STRU_NAS_RECORD_FILE> ReadRecordFilesItemByItem(const char* answer) {
  std::vector<tag_STRU_NAS_RECORD_FILE> files;
  int32_t count = 0;
  if (!CAPPacket::GetIntValue(answer, "record_num0=", &count) || count <= 0) return files;
  count = std::min<int32_t>(count, kNasMaxRecordFiles);
  int last = -1;
  char key[48];
  for (int i = 0; i < count; ++i) {
    tag_STRU_NAS_RECORD_FILE f = {};
    bool any = false;
    snprintf(key, sizeof(key), "record_name0[%d]=", i);
    any |= CAPPacket::GetQuotedValue(answer, key, f.name) != 0;
    const struct {
      const char* format;
      int32_t* field;
    } numbers[] = {
        {"record_channel0[%d]=", &f.channel},     {"record_size0[%d]=", &f.size},
        {"record_alarmtype0[%d]=", &f.alarmtype}, {"record_starttime0[%d]=", &f.starttime},
        {"record_endtime0[%d]=", &f.endtime},     {"record_partition0[%d]=", &f.partition}};
    for (const auto& n : numbers) {
      snprintf(key, sizeof(key), n.format, i);
      any |= CAPPacket::FindKey(answer, key) != nullptr;
      CAPPacket::GetIntValue(answer, key, n.field);
    }
    files.push_back(f);
    if (any) last = i;
  }
  files.resize(static_cast<size_t>(last + 1));
  for (size_t i = 0; i < files.size(); ++i) {
    files[i].total = static_cast<int32_t>(files.size());
    files[i].number = static_cast<int32_t>(i + 1);
  }
  return files;
}
