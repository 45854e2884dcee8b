/*
 * Keeps the simulated card's files sorted by start time, plus its event log, and turns a file into
 * the frames a playback sends. Add first removes any file of the same name and then sorts stably,
 * so files with equal times keep the order they were added in. Find and Search return pointers
 * into the vector, and the next Add, Remove or Format invalidates them. A file's size is the sum
 * of its frame bytes, and FreeMb rounds the total up to whole mebibytes.
 */
#include "testing/peers/sim_camera/sd_card.h"

#include <algorithm>

#include "testing/peers/sim_camera/media.h"

namespace peers::sim_camera {

std::vector<std::vector<uint8_t>> PlaybackFrames(const CardFile& file, uint64_t offset) {
  constexpr size_t kPiece = 32768;
  std::vector<std::vector<uint8_t>> frames;
  if (file.picture) {
    if (file.frames.empty()) return frames;
    const std::vector<uint8_t>& bytes = file.frames.front();
    uint32_t n = 0;
    // The start is the offset clamped to the picture's length, so an offset past the end yields no
    // frames. n numbers the pieces from 0.
    for (size_t at = std::min<uint64_t>(offset, bytes.size()); at < bytes.size(); at += kPiece) {
      const size_t size = std::min(kPiece, bytes.size() - at);
      frames.push_back(CameraFrame(kFileDataFrame, bytes.data() + at, size, n++, 0));
    }
    return frames;
  }
  uint64_t position = 0;
  for (const auto& frame : file.frames) {
    const uint64_t at = position;
    position += frame.size();
    // A frame is kept only if it begins at or after the offset, so a frame that straddles the
    // offset is dropped. For example, frames of 100 and 50 bytes read from offset 60 give just the
    // second frame.
    if (at >= offset) frames.push_back(frame);
  }
  return frames;
}

uint64_t CardFile::Size() const {
  uint64_t size = 0;
  for (const auto& frame : frames) size += frame.size();
  return size;
}

void SdCard::Format() {
  files_.clear();
  events_.clear();
}

void SdCard::Add(CardFile file) {
  Remove(file.name);
  files_.push_back(std::move(file));
  std::stable_sort(files_.begin(), files_.end(),
                   [](const CardFile& a, const CardFile& b) { return a.time < b.time; });
}

bool SdCard::Remove(const std::string& name) {
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [&](const CardFile& f) { return f.name == name; });
  if (it == files_.end()) return false;
  files_.erase(it);
  return true;
}

const CardFile* SdCard::Find(const std::string& name) const {
  for (const CardFile& f : files_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::vector<const CardFile*> SdCard::Search(int64_t start, int64_t end, bool alarm_only) const {
  std::vector<const CardFile*> found;
  for (const CardFile& f : files_) {
    if (f.picture || f.time < start || f.time > end) continue;
    if (alarm_only && !f.alarm) continue;
    found.push_back(&f);
  }
  return found;
}

int64_t SdCard::FreeMb() const {
  uint64_t used = 0;
  for (const CardFile& f : files_) used += f.Size();
  // Used bytes are rounded up to whole mebibytes: 1 byte counts as 1 MB, and 1048577 bytes count
  // as 2.
  return kTotalMb - static_cast<int64_t>((used + (1u << 20) - 1) >> 20);
}

}  // namespace peers::sim_camera
