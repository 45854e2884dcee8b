#include "sdk/common/tcp_stream_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

#include "sdk/common/frame_cutter.h"
#include "testing/peers/frame_stream/frame_stream.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using peers::FrameStreamPeer;

Bytes Payload(size_t size, uint8_t seed) {
  Bytes p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
  return p;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Frames of every kind the links carry: events without payload, audio,
// P-frames, and one of the largest legal size.
std::vector<Bytes> MixedFrames() {
  return {FrameStreamPeer::EncodeFrame(200, {}, 0),
          FrameStreamPeer::EncodeFrame(6, Payload(512, 1), 1),
          FrameStreamPeer::EncodeFrame(1, Payload(3001, 2), 2),
          FrameStreamPeer::EncodeFrame(33, {}, 3),
          FrameStreamPeer::EncodeFrame(0, Payload(kMaxFramePayload, 3), 4),
          FrameStreamPeer::EncodeFrame(1, Payload(17, 4), 5)};
}

// Feeds `stream` to a cutter in pieces of the given sizes (cycled).
std::vector<Bytes> CutInPieces(const Bytes& stream, const std::vector<size_t>& pieces, bool* in_step) {
  CFrameCutter cutter;
  std::vector<Bytes> frames;
  *in_step = true;
  size_t pos = 0;
  for (size_t i = 0; pos < stream.size() && *in_step; ++i) {
    const size_t n = std::min({pieces[i % pieces.size()], stream.size() - pos, cutter.FreeBytes()});
    memcpy(cutter.FreeSpace(), stream.data() + pos, n);
    pos += n;
    *in_step = cutter.Commit(n, [&](const uint8_t* f, int len) { frames.emplace_back(f, f + len); });
  }
  return frames;
}

TEST(CFrameCutter, FramesArriveWholeHoweverTheBytesAreSplit) {
  const auto frames = MixedFrames();
  const Bytes stream = Concat(frames);
  const std::vector<std::vector<size_t>> splits = {
      {stream.size()}, {1}, {31, 1, 33}, {4096}, {65536, 7}, {kMaxFrameSize}};
  for (const auto& split : splits) {
    bool in_step;
    EXPECT_EQ(CutInPieces(stream, split, &in_step), frames) << "first piece " << split[0];
    EXPECT_TRUE(in_step);
  }
  std::mt19937 random(7);
  std::vector<size_t> sizes(50);
  for (auto& s : sizes) s = 1 + random() % 70000;
  bool in_step;
  EXPECT_EQ(CutInPieces(stream, sizes, &in_step), frames);
}

TEST(CFrameCutter, HoldsOnlyWhatTheLargestFrameNeeds) {
  // Small frames only: the buffer stays as it began.
  CFrameCutter small;
  const Bytes stream = Concat({FrameStreamPeer::EncodeFrame(1, Payload(3001, 2), 1),
                               FrameStreamPeer::EncodeFrame(6, Payload(512, 1), 2)});
  memcpy(small.FreeSpace(), stream.data(), stream.size());
  int delivered = 0;
  ASSERT_TRUE(small.Commit(stream.size(), [&](const uint8_t*, int) { ++delivered; }));
  EXPECT_EQ(delivered, 2);
  EXPECT_EQ(small.BufferSize(), CFrameCutter::kFirstSize);

  // The header of a larger frame makes room for all of it, and no more.
  CFrameCutter large;
  const Bytes big = FrameStreamPeer::EncodeFrame(0, Payload(200000, 3), 3);
  memcpy(large.FreeSpace(), big.data(), 1000);
  ASSERT_TRUE(large.Commit(1000, [](const uint8_t*, int) {}));
  EXPECT_EQ(large.BufferSize(), big.size());
  EXPECT_EQ(large.FreeBytes(), big.size() - 1000);
  memcpy(large.FreeSpace(), big.data() + 1000, big.size() - 1000);
  Bytes got;
  ASSERT_TRUE(large.Commit(big.size() - 1000, [&](const uint8_t* f, int n) { got.assign(f, f + n); }));
  EXPECT_EQ(got, big);
}

TEST(CFrameCutter, LostFramingStopsTheStream) {
  const Bytes good = FrameStreamPeer::EncodeFrame(1, Payload(100, 9), 1);
  const struct {
    const char* name;
    Bytes bad;
  } cases[] = {
      {"wrong magic", FrameStreamPeer::EncodeFrame(1, Payload(10, 1), 2, 0x12345678)},
      {"payload above the maximum", FrameStreamPeer::EncodeFrame(1, {}, 2, FrameStreamPeer::kMagic, kMaxFramePayload + 1)},
      {"600000 bytes announced", FrameStreamPeer::EncodeFrame(1, {}, 2, FrameStreamPeer::kMagic, 600000)},
  };
  for (const auto& c : cases) {
    bool in_step;
    const auto frames = CutInPieces(Concat({good, c.bad, good}), {1000}, &in_step);
    EXPECT_FALSE(in_step) << c.name;
    EXPECT_EQ(frames, std::vector<Bytes>{good}) << c.name;
  }
}

// Collects frames from the receiver thread.
struct Collector {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Bytes> frames;
  static void OnFrame(const uint8_t* frame, int length, void* self) {
    auto* c = static_cast<Collector*>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->frames.emplace_back(frame, frame + length);
    c->changed.notify_all();
  }
  bool Await(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return frames.size() >= n; });
  }
  std::vector<Bytes> Frames() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames;
  }
};

constexpr char kStreamRequest[] = "GET /livestream.cgi?streamid=10&substream=1& HTTP/1.1\r\n\r\n";

// A device stream peer, a frame collector and the client under test.
struct StreamRig {
  FrameStreamPeer peer;
  Collector collector;
  CTcpStreamClient stream;

  explicit StreamRig(std::vector<Bytes> script, std::chrono::milliseconds pause = 0ms) {
    peer.SetScript(std::move(script), pause);
    EXPECT_TRUE(peer.Start());
    stream.SetCallback(&Collector::OnFrame, &collector);
  }
  // Connects and sends the stream request: the bytes sent, or 0.
  int Open() {
    char host[32] = "127.0.0.1";
    if (stream.Connect(host, sizeof(host), peer.port()) != 1) return 0;
    return stream.Send(kStreamRequest, sizeof(kStreamRequest) - 1);
  }
  // Waits (bounded) for the receiver to stop by itself.
  bool AwaitReceiverEnd() {
    for (int i = 0; i < 400 && stream.IsReceiving(); ++i) std::this_thread::sleep_for(5ms);
    return !stream.IsReceiving();
  }
};

TEST(CTcpStreamClient, SplitAndCoalescedFramesArriveWholeInOrder) {
  const auto frames = MixedFrames();
  const Bytes first = frames[2];
  // One frame over three writes with pauses, then the rest in one write.
  StreamRig rig({Bytes(first.begin(), first.begin() + 20), Bytes(first.begin() + 20, first.begin() + 1000),
                 Bytes(first.begin() + 1000, first.end()),
                 Concat({frames[0], frames[1], frames[3], frames[4], frames[5]})},
                20ms);
  ASSERT_GT(rig.Open(), 0);
  ASSERT_TRUE(rig.collector.Await(6));
  const std::vector<Bytes> expected = {frames[2], frames[0], frames[1], frames[3], frames[4], frames[5]};
  EXPECT_EQ(rig.collector.Frames(), expected);

  // Talk goes out on the same connection, after the request.
  const Bytes talk = FrameStreamPeer::EncodeFrame(8, Payload(256, 5), 0, 0);
  EXPECT_EQ(rig.stream.Send(talk.data(), static_cast<int>(talk.size())), 288);
  ASSERT_TRUE(rig.peer.AwaitReceived(sizeof(kStreamRequest) - 1 + talk.size()));
  EXPECT_EQ(rig.peer.Received(), std::string(kStreamRequest) + std::string(talk.begin(), talk.end()));
  rig.stream.Close();
  EXPECT_TRUE(rig.peer.AwaitClientClose());
}

TEST(CTcpStreamClient, OversizeFrameClosesTheStream) {
  const Bytes good = FrameStreamPeer::EncodeFrame(1, Payload(64, 1), 1);
  const Bytes oversize = FrameStreamPeer::EncodeFrame(0, Payload(1000, 2), 2, FrameStreamPeer::kMagic, 600000);
  StreamRig rig({good, oversize, good}, 10ms);
  ASSERT_GT(rig.Open(), 0);
  EXPECT_TRUE(rig.peer.AwaitClientClose());
  EXPECT_TRUE(rig.AwaitReceiverEnd());
  EXPECT_EQ(rig.collector.Frames(), std::vector<Bytes>{good});
  rig.stream.Close();  // joins the receiver that already ended
}

TEST(CTcpStreamClient, CloseIsPromptAndTheStreamCanBeOpenedAgain) {
  StreamRig rig({FrameStreamPeer::EncodeFrame(6, Payload(512, 3), 1)});
  for (size_t round = 1; round <= 2; ++round) {
    ASSERT_GT(rig.Open(), 0);
    ASSERT_TRUE(rig.collector.Await(round));
    ASSERT_TRUE(rig.stream.IsReceiving());  // blocked in its receive now
    const auto start = std::chrono::steady_clock::now();
    rig.stream.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(rig.stream.IsReceiving());
    EXPECT_TRUE(rig.peer.AwaitClientClose());
  }
  // After the callback is cleared nothing more is delivered.
  rig.stream.SetCallback(nullptr, nullptr);
  ASSERT_GT(rig.Open(), 0);
  ASSERT_TRUE(rig.peer.AwaitConnections(3));
  EXPECT_TRUE(rig.peer.AwaitScriptSent());
  std::this_thread::sleep_for(20ms);
  rig.stream.Close();
  EXPECT_EQ(rig.collector.Frames().size(), 2u);
}

// A callback may close its own stream: no wait for itself, no later frame.
TEST(CTcpStreamClient, CallbackClosesItsOwnStream) {
  std::vector<Bytes> script;
  for (uint32_t i = 0; i < 5; ++i) script.push_back(FrameStreamPeer::EncodeFrame(1, Payload(40, 3), i));
  StreamRig rig({Concat(script)});  // all five in one write
  struct Closer {
    CTcpStreamClient* stream;
    Collector* collector;
    static void OnFrame(const uint8_t* frame, int length, void* self) {
      auto* c = static_cast<Closer*>(self);
      Collector::OnFrame(frame, length, c->collector);
      c->stream->Close();
    }
  } closer{&rig.stream, &rig.collector};
  rig.stream.SetCallback(&Closer::OnFrame, &closer);
  ASSERT_GT(rig.Open(), 0);
  ASSERT_TRUE(rig.collector.Await(1));
  EXPECT_TRUE(rig.peer.AwaitClientClose());
  EXPECT_TRUE(rig.AwaitReceiverEnd());
  rig.stream.Close();  // joins the receiver that closed itself
  EXPECT_EQ(rig.collector.Frames().size(), 1u);
  // And it opens again.
  rig.stream.SetCallback(&Collector::OnFrame, &rig.collector);
  ASSERT_GT(rig.Open(), 0);
  EXPECT_TRUE(rig.collector.Await(6));
}

TEST(CTcpStreamClient, PeerCloseEndsTheReceiverAndConnectStartsAnew) {
  StreamRig rig({FrameStreamPeer::EncodeFrame(1, Payload(40, 3), 1)});
  ASSERT_GT(rig.Open(), 0);
  ASSERT_TRUE(rig.collector.Await(1));
  rig.peer.Stop();  // the device goes away
  EXPECT_TRUE(rig.AwaitReceiverEnd());
  // Connecting again without a Close first still gets a working receiver.
  ASSERT_TRUE(rig.peer.Start());
  ASSERT_GT(rig.Open(), 0);
  EXPECT_TRUE(rig.collector.Await(2));
}

}  // namespace
