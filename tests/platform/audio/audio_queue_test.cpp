#include "platform/audio/audio_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/audio/fake_backend.h"
#include "platform/audio/openal_backend.h"

namespace {

TEST(AudioBackend, DefaultIsOpenAlUnlessATestInstallsAnother) {
  EXPECT_STREQ(qvt::DefaultAudioBackend().Name(), "openal");
  qvt::FakeAudioBackend fake;
  {
    qvt::ScopedAudioBackend scope(&fake);
    EXPECT_EQ(&qvt::DefaultAudioBackend(), &fake);
  }
  EXPECT_STREQ(qvt::DefaultAudioBackend().Name(), "openal");
  EXPECT_TRUE(qvt::ActivateAudioSession());
}

TEST(OpenAlBackend, RefusesFormatsAndSizesItCannotCarry) {
  qvt::OpenAlBackend backend;
  EXPECT_EQ(backend.CreateOutput({8000, 3, 16}, 2048, 2, nullptr), nullptr);
  EXPECT_EQ(backend.CreateOutput({8000, 1, 24}, 2048, 2, nullptr), nullptr);
  EXPECT_EQ(backend.CreateOutput({8000, 1, 16}, 2047, 2, nullptr), nullptr);  // half a sample
  EXPECT_EQ(backend.CreateInput({8000, 1, 16}, 2048, 0, nullptr), nullptr);
}

// Capture through OpenAL Soft's ALSA back end from ALSA's "null" device,
// which records silence in real time and needs no sound card.
TEST(OpenAlBackend, CapturesWholeBuffersUntilStopped) {
  char dir[] = "/tmp/qvt-alcap-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string conf_path = std::string(dir) + "/alsoft.conf";
  {
    std::ofstream conf(conf_path);
    conf << "[general]\ndrivers = alsa\n[alsa]\ncapture = null\n";
  }
  setenv("ALSOFT_CONF", conf_path.c_str(), 1);

  std::mutex mutex;
  std::condition_variable changed;
  int buffers = 0;
  bool all_silent = true;
  bool all_whole = true;
  qvt::OpenAlBackend backend;
  auto input = backend.CreateInput({8000, 1, 16}, 2048, 3, [&](const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    ++buffers;
    all_whole = all_whole && size == 2048;
    for (size_t i = 0; i < size; ++i) all_silent = all_silent && data[i] == 0;
    changed.notify_all();
  });
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->Start());
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return buffers >= 2; }));
  }
  input->Stop();
  int after_stop = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    after_stop = buffers;
    EXPECT_TRUE(all_whole);
    EXPECT_TRUE(all_silent);
  }
  input.reset();
  EXPECT_EQ(buffers, after_stop);  // nothing arrives once Stop returned
  std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
