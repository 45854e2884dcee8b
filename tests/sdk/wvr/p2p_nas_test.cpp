// The P2P link over a scripted P2P layer and a manual clock: the message
// header and the code maps byte for byte, the status sequences of connects,
// breaks and login checks, the command queue's limits and backlog rule, the
// readers' frame and body limits, talk, stream requests, and every way of
// stopping (also from the connection's own callbacks).
#include "sdk/wvr/p2p_nas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/common/did_family.h"
#include "tests/sdk/wvr/fake_p2p_layer.h"
#include "tests/sdk/wvr/nas_callback_log.h"

namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "s3cret";
constexpr char kDid[] = "WVRSIM-000001-QVTQA";  // of no DID family
constexpr char kLoginOk[] = "var result=\"ok\";\r\n";

loginInfo Login(const char* did = kDid) {
  loginInfo login{};
  strcpy(login.szUser, "admin");
  strcpy(login.szPwd, kPassword);
  strcpy(login.szIp, "127.0.0.1");
  strcpy(login.szDid, did);
  return login;
}

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

// A message of channel 0 or 5 as the recorder writes it; `length` stands in
// the header (the body's size unless given).
constexpr int64_t kBodySize = INT64_MIN;
std::vector<uint8_t> Message(int code, const std::string& body, int channel = 0,
                             int64_t length = kBodySize, uint16_t magic = 0x0A01) {
  std::vector<uint8_t> m(20 + body.size(), 0);
  Put16(m, 0, magic);
  Put16(m, 2, static_cast<uint16_t>(code));
  Put32(m, 4, static_cast<uint32_t>(length == kBodySize ? static_cast<int64_t>(body.size()) : length));
  Put16(m, 14, static_cast<uint16_t>(channel));
  memcpy(m.data() + 20, body.data(), body.size());
  return m;
}

std::vector<uint8_t> AlarmMessage(int channel, std::vector<uint8_t> body) {
  return Message(0, std::string(body.begin(), body.end()), channel);
}

std::vector<uint8_t> Word(uint32_t x) {
  std::vector<uint8_t> v(4);
  Put32(v, 0, x);
  return v;
}

// A media frame: the 32-byte header announcing `announced` payload bytes,
// then `payload` bytes (all of them when not given).
std::vector<uint8_t> Frame(uint8_t type, uint32_t announced, int64_t payload = -1) {
  const size_t n = payload < 0 ? announced : static_cast<size_t>(payload);
  std::vector<uint8_t> f(32 + n, 0);
  Put32(f, 0, 0xA815AA55);
  f[4] = type;
  Put32(f, 12, 1);
  Put32(f, 16, announced);
  for (size_t i = 0; i < n; ++i) f[32 + i] = static_cast<uint8_t>(i * 7);
  return f;
}

// The request texts in what the link wrote on channel 0, each behind its
// 20-byte header (checked: magic, code 0, length, zero words).
std::vector<std::string> Requests(const std::vector<uint8_t>& out) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at + 20 <= out.size()) {
    const uint8_t* h = out.data() + at;
    EXPECT_EQ(h[0] | h[1] << 8, 0x0A01);
    EXPECT_EQ(h[2] | h[3] << 8, 0);
    const uint32_t length = h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint32_t>(h[7]) << 24;
    for (int i : {8, 9, 10, 11, 14, 15, 16, 17, 18, 19}) EXPECT_EQ(h[i], 0) << "byte " << i;
    if (at + 20 + length > out.size()) break;
    texts.emplace_back(reinterpret_cast<const char*>(h + 20), length);
    at += 20 + length;
  }
  EXPECT_EQ(at, out.size());
  return texts;
}

class P2pNasTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (nas_) nas_->Stop();
    nas_.reset();
  }

  CAPP2pNas& Make(const loginInfo& login) {
    nas_ = std::make_unique<CAPP2pNas>(&login, &clock_, &p2p_);
    nas_->SetEventCallback(&OnStatus, this);
    nas_->SetP2pModeCallback(&OnMode, this);
    nas_->SetAlarmCallback(&NasCallbackLog::OnAlarm, &log_);
    nas_->SetParamCallbacks(&NasCallbackLog::OnGet, &NasCallbackLog::OnSet, &log_);
    nas_->SetVideoCallback(&NasCallbackLog::OnFrame, &log_);
    nas_->SetAudioCallback(&NasCallbackLog::OnFrame, &log_);
    nas_->SetPlaybackCallback(&NasCallbackLog::OnFrame, &log_);
    return *nas_;
  }

  // A started connection on session `handle`, online unless `answer` is
  // null; the check_user request has been answered.
  CAPP2pNas& Online(int handle, const char* answer = kLoginOk) {
    p2p_.QueueConnects({handle});
    CAPP2pNas& nas = Make(Login());
    const size_t online = Count(kNasStatusOnline);
    nas.Start();
    EXPECT_TRUE(AwaitRequest(handle, "check_user.cgi"));
    if (answer) {
      p2p_.Feed(handle, 0, Message(0x7055, answer));
      EXPECT_TRUE(log_.WaitUntil([&](const NasCallbackLog& l) {
        return static_cast<size_t>(std::count(l.statuses.begin(), l.statuses.end(),
                                              kNasStatusOnline)) > online;
      }));
    }
    return nas;
  }

  std::vector<int> Statuses() {
    return log_.Read<std::vector<int>>([](const NasCallbackLog& l) { return l.statuses; });
  }
  bool AwaitStatuses(size_t n) {
    return log_.WaitUntil([&](const NasCallbackLog& l) { return l.statuses.size() >= n; });
  }
  size_t Count(int status) {
    return log_.Read<size_t>([&](const NasCallbackLog& l) {
      return static_cast<size_t>(std::count(l.statuses.begin(), l.statuses.end(), status));
    });
  }
  bool AwaitStatus(int status) {
    return log_.WaitUntil([&](const NasCallbackLog& l) {
      return std::count(l.statuses.begin(), l.statuses.end(), status) > 0;
    });
  }
  // Waits until a request text containing `what` was written on session `handle`.
  bool AwaitRequest(int handle, const std::string& what, int count = 1) {
    for (int i = 0; i < 500; ++i) {
      const auto texts = Requests(p2p_.Written(handle, 0));
      if (std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.find(what) != std::string::npos;
          }) >= count) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Moves the manual clock from one wake-up to the next while the link's
  // threads wait on it, until `ready` holds (bounded in real time).
  bool Drive(const std::function<bool()>& ready, std::chrono::seconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      const auto next = clock_.NextDeadline();
      const auto now = clock_.Now();
      if (next && *next > now) {
        clock_.Advance(*next - now);
      } else {
        std::this_thread::sleep_for(1ms);  // a waiter is waking up
      }
    }
    return true;
  }
  std::vector<int> Modes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return modes_;
  }
  // When (on the manual clock) the n-th status of its kind was reported.
  qvt::Clock::TimePoint StatusTime(int status, int nth = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [s, at] : status_times_) {
      if (s == status && --nth == 0) return at;
    }
    ADD_FAILURE() << "no status " << status;
    return {};
  }
  void RecordStatus(int status) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      status_times_.emplace_back(status, clock_.Now());
    }
    NasCallbackLog::OnStatus(status, &log_);
  }

  static void OnStatus(int status, void* ctx) { static_cast<P2pNasTest*>(ctx)->RecordStatus(status); }
  static void OnMode(int mode, void* ctx) {
    auto* self = static_cast<P2pNasTest*>(ctx);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->modes_.push_back(mode);
  }

  qvt::ManualClock clock_;
  FakeP2pLayer p2p_{clock_};
  NasCallbackLog log_;
  std::mutex mutex_;
  std::vector<int> modes_;
  std::vector<std::pair<int, qvt::Clock::TimePoint>> status_times_;
  std::unique_ptr<CAPP2pNas> nas_;
};

TEST(NasP2pProtocol, HeaderBytesAndCodeMaps) {
  NasCommandHeader h;
  h.code = static_cast<int16_t>(0x7055);
  h.length = 0x01020304;
  h.param = 0xBEEF;
  h.channel = -2;
  uint8_t bytes[20];
  memset(bytes, 0xCC, sizeof(bytes));
  WriteNasCommandHeader(h, bytes);
  const uint8_t golden[20] = {0x01, 0x0A, 0x55, 0x70, 0x04, 0x03, 0x02, 0x01, 0, 0,
                              0,    0,    0xEF, 0xBE, 0xFE, 0xFF, 0,    0,    0, 0};
  EXPECT_EQ(0, memcmp(bytes, golden, sizeof(golden)));
  const NasCommandHeader back = ReadNasCommandHeader(golden);
  EXPECT_EQ(back.magic, 0x0A01);
  EXPECT_EQ(back.code, static_cast<int16_t>(0x7055));
  EXPECT_EQ(back.length, 0x01020304);
  EXPECT_EQ(back.param, 0xBEEF);
  EXPECT_EQ(back.channel, -2);

  // 78 pairs, wire codes unique; each maps back to its command but 0x2206,
  // which only a code of 0xFFFF reaches.
  const auto map = NasAnswerCodeMap();
  ASSERT_EQ(map.size(), 78u);
  std::set<uint32_t> codes;
  for (const NasAnswerCode& pair : map) {
    EXPECT_TRUE(codes.insert(pair.wire_code).second) << std::hex << pair.wire_code;
    if (pair.command_id != 0x2206) {
      EXPECT_EQ(LookupNasCommandId(static_cast<int>(pair.wire_code)), static_cast<int>(pair.command_id));
    }
  }
  EXPECT_EQ(CAPP2pNas::LookupCommandId(0x7055), 0x2203);
  EXPECT_EQ(CAPP2pNas::LookupCommandId(0x7050), kNasNoCommand);
  EXPECT_EQ(CAPP2pNas::LookupCommandId(0xFFFF), 0x2206);
  EXPECT_EQ(CAPP2pNas::LookupCommandId(-1), 0x2206);
  EXPECT_EQ(CAPP2pNas::LookupCommandId(0x17055), 0x2203);  // read as 16 bits

  const std::pair<uint32_t, int> alarms[] = {{0, 25},  {1, 33},  {2, 32},  {3, 36},  {4, 36},
                                             {5, 33},  {6, 37},  {7, 38},  {8, 39},  {9, 40},
                                             {10, 41}, {11, -1}, {63, -1}, {64, 64}, {80, 80},
                                             {96, 96}, {97, -1}, {0xFFFFFFFF, -1}};
  for (const auto& [type, code] : alarms) {
    int mapped = -1;
    EXPECT_EQ(MapNasAlarmType(type, &mapped), code >= 0) << type;
    EXPECT_EQ(mapped, code) << type;
  }
}

TEST_F(P2pNasTest, ConnectFailuresReportTheirStatusAndEndTheThread) {
  struct Case {
    const char* name;
    const char* did;
    std::vector<int> connects;
    std::vector<int> statuses;
  };
  const std::vector<int> seven_zeros(7, kNasStatusConnecting);
  std::vector<int> timed_out = seven_zeros;
  timed_out.push_back(kNasStatusTimeout);
  const Case cases[] = {
      {"empty DID", "", {}, {0, 5}},
      {"invalid DID", kDid, {-4}, {0, 5}},
      {"prefix refused", kDid, {-8}, {0, 5}},
      {"DID refused", kDid, {-9}, {0, 5}},
      {"offline", kDid, {-6}, {0, 9}},
      {"not started", kDid, {-1}, {0, 101}},
      {"server unresolved", kDid, {-7}, {0, 101}},
      {"no free slot", kDid, {-17}, {0, 101}},
      {"no socket", kDid, {-18}, {0, 101}},
      // Time-outs and connects aborted by another connection's close both
      // count; the seventh failure in a row ends it.
      {"seven failures", kDid, {-3, -19, -3, -3, -19, -3, -3}, timed_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.statuses.clear();
    const size_t connects_before = p2p_.Connects().size();
    p2p_.QueueConnects(c.connects);
    Make(Login(c.did)).Start();
    ASSERT_TRUE(Drive([&] { return Statuses().size() >= c.statuses.size(); }));
    // The thread has ended: nothing more comes, however long.
    clock_.Advance(60s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Statuses(), c.statuses);
    const auto connects = p2p_.Connects();
    ASSERT_EQ(connects.size() - connects_before, c.connects.size());
    for (size_t i = connects_before + 1; i < connects.size(); ++i) {
      EXPECT_EQ(connects[i].at - connects[i - 1].at, 3s);
    }
    nas_->Stop();
  }
}

TEST_F(P2pNasTest, ConnectsByTheInitStringOfTheDidFamily) {
  p2p_.QueueConnects({-6, -6});
  Make(Login("TSTC-000001-ABCDE")).Start();
  ASSERT_TRUE(AwaitStatus(kNasStatusOffline));
  nas_->Stop();
  Make(Login()).Start();
  ASSERT_TRUE(p2p_.AwaitConnects(2));
  const auto connects = p2p_.Connects();
  char family[kInitServerBufferSize] = {};
  ASSERT_EQ(GetInitServerByDID("TSTC-000001-ABCDE", family), 1);
  EXPECT_TRUE(connects[0].by_server);
  EXPECT_EQ(connects[0].init_string, family);
  EXPECT_EQ(connects[0].did, "TSTC-000001-ABCDE");
  EXPECT_FALSE(connects[1].by_server);
  EXPECT_EQ(connects[1].did, kDid);
  for (const auto& c : connects) EXPECT_EQ(c.flags, 1);  // LAN search first
}

TEST_F(P2pNasTest, LoginCheckAndABreakThatReconnects) {
  p2p_.SetMode(1);
  testing::internal::CaptureStdout();
  CAPP2pNas& nas = Online(0);  // session 0 is a session like any other
  // The login is followed by the user list.
  ASSERT_TRUE(AwaitRequest(0, "get_users.cgi"));
  EXPECT_EQ(Requests(p2p_.Written(0, 0)),
            (std::vector<std::string>{"GET check_user.cgi?&user=admin&pwd=s3cret& ",
                                      "GET get_users.cgi?&user=admin&pwd=s3cret& "}));
  EXPECT_EQ(Statuses(), (std::vector<int>{0, 12, 100}));
  EXPECT_EQ(Modes(), (std::vector<int>{6}));

  // The recorder goes away: 11, and 3 s later a fresh connect and login.
  p2p_.SetMode(0);
  p2p_.QueueConnects({1});
  p2p_.Break(0);
  ASSERT_TRUE(Drive([&] { return p2p_.Connects().size() >= 2; }));
  EXPECT_TRUE(p2p_.Closed(0));
  EXPECT_EQ(StatusTime(kNasStatusConnecting, 2) - StatusTime(kNasStatusDisconnected), 3s);
  ASSERT_TRUE(AwaitRequest(1, "check_user.cgi"));
  // Commands queued while reconnecting go out on the new session.
  EXPECT_GT(nas.GetParam(kNasGetStatus), 0);
  p2p_.Feed(1, 0, Message(0x7055, kLoginOk));
  ASSERT_TRUE(AwaitRequest(1, "get_status.cgi"));
  ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) { return l.statuses.size() >= 7; }));
  EXPECT_EQ(Statuses(), (std::vector<int>{0, 12, 100, 11, 0, 12, 100}));
  EXPECT_EQ(Modes(), (std::vector<int>{6, 7}));
  nas_->Stop();
  nas_.reset();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("SessionHandle=0"), std::string::npos);
  EXPECT_NE(console.find("bReInitThread=1"), std::string::npos);
  EXPECT_EQ(console.find(kPassword), std::string::npos) << "a credential reached the log";
}

TEST_F(P2pNasTest, SessionThatFailsItsFirstCheck) {
  p2p_.FailNextCheck(kP2PSessionTimedOut);
  p2p_.QueueConnects({4, -6});
  Make(Login()).Start();
  ASSERT_TRUE(Drive([&] { return Statuses().size() >= 4; }));
  EXPECT_EQ(Statuses(), (std::vector<int>{0, 11, 0, 9}));
  EXPECT_TRUE(p2p_.Closed(4));
  EXPECT_TRUE(Modes().empty());
}

TEST_F(P2pNasTest, LoginAnswers) {
  struct Case {
    const char* answer;  // null: none
    int status;
  };
  const Case cases[] = {
      {"var result= 0;\r\n", kNasStatusOnline},
      {"var result=-1;\r\n", kNasStatusWrongUser},
      {"", kNasStatusWrongUser},  // an empty body is no answer: the reader goes on
      {nullptr, kNasStatusTimeout},
  };
  int handle = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "(none)");
    log_.statuses.clear();
    CAPP2pNas& nas = Online(handle, nullptr);
    if (c.answer && *c.answer == '\0') {
      p2p_.Feed(handle, 0, Message(0x7055, ""));
      p2p_.Feed(handle, 0, Message(0x7055, "var result=\"no\";"));
    } else if (c.answer) {
      p2p_.Feed(handle, 0, Message(0x7055, c.answer));
    }
    // An answer is taken without the clock moving; only the time-out needs it.
    if (c.answer) {
      ASSERT_TRUE(AwaitStatuses(3));
    } else {
      // The clock moves only once the login wait has begun, or the wait
      // would start late and run past 15 s of clock time.
      ASSERT_TRUE(clock_.AwaitDeadline(StatusTime(kNasStatusCheckingLogin, handle - 9) + 15s));
      ASSERT_TRUE(Drive([&] { return Statuses().size() >= 3; }, 30s));
    }
    EXPECT_EQ(Statuses(), (std::vector<int>{0, 12, c.status}));
    if (c.status == kNasStatusTimeout) {
      // Drive may move the clock on to the next wake-up (the send worker's
      // idle wait) before the timed-out login thread reports: one step late.
      const auto waited = StatusTime(kNasStatusTimeout) - StatusTime(kNasStatusCheckingLogin, handle - 9);
      EXPECT_GE(waited, 15s);
      EXPECT_LE(waited, 15s + CAPP2pNas::kIdleWait);
    }
    // Nothing more is tried; the session stays open.
    EXPECT_FALSE(p2p_.Closed(handle));
    EXPECT_EQ(nas.GetParam(kNasGetStatus) > 0, true);
    nas.Stop();
    EXPECT_TRUE(p2p_.Closed(handle));
    ++handle;
  }
}

TEST_F(P2pNasTest, CommandQueueLimitsAndBacklog) {
  Make(Login());
  EXPECT_EQ(nas_->GetParam(kNasGetStatus), 0);  // nothing before the first connect
  nas_.reset();
  CAPP2pNas& nas = Online(0);
  ASSERT_TRUE(AwaitRequest(0, "get_users.cgi"));
  size_t written = p2p_.Written(0, 0).size();

  const std::string longest(CAPP2pNas::kMaxCommandText, 'x');
  EXPECT_EQ(CAPP2pNas::kMaxCommandText, 8152);
  EXPECT_EQ(nas.SendCommand(0, longest.data(), 8152, 0), 8192);
  EXPECT_EQ(nas.SendCommand(0, longest.data(), 8153, 0), 0);
  ASSERT_TRUE(p2p_.AwaitWritten(0, 0, written + 20 + 8152));
  EXPECT_EQ(Requests(p2p_.Written(0, 0)).back(), longest);
  written += 20 + 8152;

  // With 1 MiB waiting unsent, commands stay queued.
  p2p_.SetBacklog(0, 1 << 20);
  ASSERT_GT(nas.GetParam(kNasGetWifi), 0);
  const auto held = clock_.Now();
  ASSERT_TRUE(Drive([&] { return clock_.Now() - held >= 1s; }));
  EXPECT_EQ(p2p_.Written(0, 0).size(), written);
  p2p_.SetBacklog(0, (1 << 20) - 1);
  ASSERT_TRUE(Drive([&] { return p2p_.Written(0, 0).size() > written; }));
  EXPECT_NE(Requests(p2p_.Written(0, 0)).back().find("get_wifi.cgi"), std::string::npos);

  // The queue holds 65536 bytes; what does not fit whole is refused.
  p2p_.SetBacklog(0, 1 << 20);
  int queued = 0;
  while (nas.SendCommand(0, longest.data(), 8152, 0) == 8192) ++queued;
  EXPECT_EQ(queued, 8);
}

TEST_F(P2pNasTest, LargestFrameIsDeliveredALargerOneIsReadPast) {
  struct Case {
    int channel;
    uint32_t limit;
    uint8_t type;
  };
  const Case cases[] = {{1, 524288, 0}, {2, 2048, 6}, {4, 524288, 1}};
  int handle = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    log_.frames.clear();
    log_.alarms.clear();
    CAPP2pNas& nas = Online(handle);
    p2p_.Feed(handle, c.channel, Frame(c.type, c.limit));
    ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) { return l.frames.size() == 1; }));
    EXPECT_EQ(log_.Read<size_t>([](const NasCallbackLog& l) { return l.frames[0].size(); }),
              c.limit + 32);
    EXPECT_EQ(log_.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) { return l.frames[0]; }),
              Frame(c.type, c.limit));
    // An empty frame is skipped; one announcing a byte more is read past
    // without being delivered, and the frame after it arrives.
    const std::vector<uint8_t> after = Frame(c.type, 10);
    std::vector<uint8_t> feed = Frame(c.type, 0);
    const std::vector<uint8_t> larger = Frame(c.type, c.limit + 1);
    feed.insert(feed.end(), larger.begin(), larger.end());
    feed.insert(feed.end(), after.begin(), after.end());
    p2p_.Feed(handle, c.channel, feed);
    // Playback frames are paced on the test's clock.
    ASSERT_TRUE(Drive([&] {
      return log_.Read<size_t>([](const NasCallbackLog& l) { return l.frames.size(); }) == 2;
    }));
    EXPECT_EQ(log_.Read<std::vector<uint8_t>>([](const NasCallbackLog& l) { return l.frames[1]; }), after);
    EXPECT_EQ(p2p_.Unread(handle, c.channel), 0u);
    // Every other reader goes on.
    p2p_.Feed(handle, 5, AlarmMessage(2, Word(2)));
    const int other = c.channel == 2 ? 1 : 2;
    p2p_.Feed(handle, other, Frame(6, 100));
    ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) {
      return l.frames.size() == 3 && l.alarms.size() == 1;
    }));
    EXPECT_EQ(log_.Read<size_t>([](const NasCallbackLog& l) { return l.frames[2].size(); }), 132u);
    EXPECT_GT(nas.GetParam(kNasGetStatus), 0);
    nas.Stop();
    ++handle;
  }
}

TEST_F(P2pNasTest, AnswerReader) {
  Online(0);
  ASSERT_TRUE(AwaitRequest(0, "get_users.cgi"));
  // A code of no command is dropped; an answer longer than the cap is read
  // past; the reader goes on with the next.
  p2p_.Feed(0, 0, Message(0x7050, kLoginOk));
  const int32_t cap = CAPP2pNas::kMaxAnswerBody;
  p2p_.Feed(0, 0, Message(0x7011, std::string(static_cast<size_t>(cap) + 1, 'a')));
  p2p_.Feed(0, 0, Message(0x7033 /* set_ddns */, kLoginOk));
  p2p_.Feed(0, 0, Message(0x7011, "var user1_name=\"admin\";var user1_pwd=\"p1\";var user2_name=\"\";"
                                  "var user2_pwd=\"\";var user3_name=\"\";var user3_pwd=\"\";"));
  ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) { return !l.gets.empty(); }));
  EXPECT_EQ(log_.Read<std::vector<int>>([](const NasCallbackLog& l) {
              std::vector<int> v;
              for (const auto& s : l.sets) v.push_back(s.code);
              for (const auto& g : l.gets) v.push_back(g.code * 1000 + static_cast<int>(g.record.size()));
              return v;
            }),
            (std::vector<int>{0x2002, 0x2112 * 1000 + 384}));

  // A negative length or another magic ends the answer reader only.
  int handle = 0;
  for (const auto& bad : {Message(0x7011, "", 0, -1), Message(0x7011, "x", 0, 1, 0x0A02)}) {
    nas_->Stop();
    ++handle;
    Online(handle);
    ASSERT_TRUE(AwaitRequest(handle, "get_users.cgi"));
    const std::vector<uint8_t> good = Message(0x7033, kLoginOk);
    std::vector<uint8_t> feed = bad;
    feed.insert(feed.end(), good.begin(), good.end());
    p2p_.Feed(handle, 0, feed);
    const size_t left = good.size() + (bad.size() - 20);
    ASSERT_TRUE(p2p_.AwaitReaderGone(handle, 0, left));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(p2p_.Unread(handle, 0), left);
    p2p_.Feed(handle, 5, AlarmMessage(0, Word(9)));
    ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) { return !l.alarms.empty(); }));
    log_.alarms.clear();
  }
}

TEST_F(P2pNasTest, AlarmReader) {
  Online(0);
  std::vector<uint8_t> feed;
  auto add = [&](const std::vector<uint8_t>& m) { feed.insert(feed.end(), m.begin(), m.end()); };
  add(AlarmMessage(3, Word(5)));                       // input alarm on channel 3
  add(AlarmMessage(1, Word(20)));                      // no reported type
  add(AlarmMessage(1, {7, 0}));                        // shorter than its type: dropped
  add(AlarmMessage(2, {}));                            // empty: skipped
  std::vector<uint8_t> large = Word(2);
  large.resize(CAPP2pNas::kMaxAlarmBody + 1);
  add(AlarmMessage(2, large));                         // beyond the cap: read past
  std::vector<uint8_t> longer = Word(64);
  longer.resize(12, 0xEE);
  add(AlarmMessage(1, longer));                        // accessory alarm, extra bytes ignored
  p2p_.Feed(0, 5, feed);
  ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) { return l.alarms.size() >= 2; }));
  std::this_thread::sleep_for(20ms);
  const auto alarms = log_.Read<std::vector<std::pair<int, int>>>([](const NasCallbackLog& l) {
    std::vector<std::pair<int, int>> v;
    for (const auto& a : l.alarms) v.emplace_back(a.channel, a.code);
    return v;
  });
  EXPECT_EQ(alarms, (std::vector<std::pair<int, int>>{{3, 33}, {1, 64}}));
}

TEST_F(P2pNasTest, TalkAndStreamRequests) {
  Make(Login());
  const std::vector<uint8_t> block(256, 0x42);
  EXPECT_EQ(nas_->SendTalkData(0, block.data(), 256), 0);  // not connected
  EXPECT_EQ(nas_->OpenTalk(0), 0);
  EXPECT_EQ(nas_->OpenStream(82, 3), 0);
  nas_.reset();
  CAPP2pNas& nas = Online(0);
  EXPECT_EQ(nas.OpenTalk(1), 1);
  EXPECT_EQ(nas.CloseTalk(1), 1);

  EXPECT_EQ(nas.SendTalkData(1, block.data(), 255), 1);  // dropped
  p2p_.SetBacklog(3, 8192);
  EXPECT_EQ(nas.SendTalkData(1, block.data(), 256), 1);  // dropped
  p2p_.SetBacklog(3, kP2PClosedByPeer);
  EXPECT_EQ(nas.SendTalkData(1, block.data(), 256), 1);  // dropped
  EXPECT_TRUE(p2p_.Written(0, 3).empty());
  p2p_.SetBacklog(3, 8191);
  EXPECT_EQ(nas.SendTalkData(1, block.data(), 256), 1);
  std::vector<uint8_t> expected(32, 0);
  expected[4] = 8;
  expected[5] = 1;
  expected[17] = 1;  // 256
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(p2p_.Written(0, 3), expected);

  ASSERT_TRUE(AwaitRequest(0, "get_users.cgi"));
  const size_t before = Requests(p2p_.Written(0, 0)).size();
  const std::vector<std::string> expected_texts = {
      "GET livestream.cgi?user=admin&pwd=s3cret&streamid=82&channel=3 ",
      "GET audiostream.cgi?user=admin&pwd=s3cret&streamid=1&channel=2 ",
      "GET livestream.cgi?user=admin&pwd=s3cret&streamid=16&channel=3&",
      "GET audiostream.cgi?user=admin&pwd=s3cret&streamid=16&channel=2&"};
  EXPECT_EQ(nas.OpenStream(82, 3), static_cast<int>(expected_texts[0].size()) + 40);
  EXPECT_EQ(nas.OpenSound(1, 2), static_cast<int>(expected_texts[1].size()) + 40);
  EXPECT_EQ(nas.CloseStream(3), static_cast<int>(expected_texts[2].size()) + 40);
  EXPECT_EQ(nas.CloseSound(2), static_cast<int>(expected_texts[3].size()) + 40);
  ASSERT_TRUE(AwaitRequest(0, "audiostream.cgi", 2));
  const auto texts = Requests(p2p_.Written(0, 0));
  EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()),
            expected_texts);
}

TEST_F(P2pNasTest, StopJoinsEveryThread) {
  // While the login check waits: the session closes, every reader ends, the
  // login check reports 11, and a new start connects again.
  CAPP2pNas& nas = Online(0, nullptr);
  ASSERT_TRUE(p2p_.AwaitActiveReads(5));
  EXPECT_EQ(nas.Stop(), 1);
  EXPECT_TRUE(p2p_.Closed(0));
  EXPECT_EQ(p2p_.ActiveReads(), 0);
  EXPECT_EQ(Statuses(), (std::vector<int>{0, 12, 11}));
  EXPECT_EQ(nas.GetParam(kNasGetStatus), 0);

  // While a connect is in progress: the connect is broken off.
  nas.Start();
  ASSERT_TRUE(p2p_.AwaitBlockedConnect());
  EXPECT_EQ(nas.Stop(), 1);
  EXPECT_EQ(Statuses().back(), kNasStatusConnecting);

  // During the wait before a retry.
  p2p_.QueueConnects({-3});
  nas.Start();
  ASSERT_TRUE(p2p_.AwaitConnects(3));
  ASSERT_TRUE(clock_.AwaitBlocked(1));
  EXPECT_EQ(nas.Stop(), 1);
  EXPECT_EQ(p2p_.Connects().size(), 3u);
}

// Stops and starts the connection from its own status callback.
struct OwnCallback {
  CAPP2pNas* nas = nullptr;
  std::atomic<int> stop_on{-1};
  std::atomic<bool> restart{false};
  std::atomic<int> stops{0};
  std::atomic<int> starts{0};
  std::function<void(int)> record;
  static void OnStatus(int status, void* ctx) {
    auto* self = static_cast<OwnCallback*>(ctx);
    self->record(status);
    if (status != self->stop_on) return;
    self->stop_on = -1;
    self->stops += self->nas->Stop();
    if (self->restart) self->starts += self->nas->Start();
  }
};

TEST_F(P2pNasTest, StopAndStartFromItsOwnCallbacks) {
  // A reconnect answered to status 11 on the connection thread: the new
  // connect follows at once, without the 3 s wait.
  CAPP2pNas& nas = Online(0);
  OwnCallback own;
  own.nas = &nas;
  own.record = [this](int status) { RecordStatus(status); };
  own.stop_on = kNasStatusDisconnected;
  own.restart = true;
  nas.SetEventCallback(&OwnCallback::OnStatus, &own);
  p2p_.QueueConnects({1});
  p2p_.Break(0);
  ASSERT_TRUE(Drive([&] { return p2p_.Connects().size() >= 2; }));
  EXPECT_EQ(own.stops, 1);
  EXPECT_EQ(own.starts, 1);
  EXPECT_EQ(StatusTime(kNasStatusConnecting, 2), StatusTime(kNasStatusDisconnected));
  ASSERT_TRUE(AwaitRequest(1, "check_user.cgi"));
  p2p_.Feed(1, 0, Message(0x7055, kLoginOk));
  ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) {
    return std::count(l.statuses.begin(), l.statuses.end(), kNasStatusOnline) == 2;
  }));

  // A stop from the login check's own thread, then a stop from outside that
  // joins what is left, and a start that works as ever.
  own.restart = false;
  nas.Stop();
  p2p_.QueueConnects({2});
  own.stop_on = kNasStatusOnline;
  nas.Start();
  ASSERT_TRUE(AwaitRequest(2, "check_user.cgi"));
  p2p_.Feed(2, 0, Message(0x7055, kLoginOk));
  // The login answer needs no clock: the stop comes with status 100.
  for (int i = 0; i < 500 && own.stops < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(own.stops, 2);
  ASSERT_TRUE(p2p_.AwaitActiveReads(0));
  EXPECT_TRUE(p2p_.Closed(2));
  EXPECT_EQ(nas.Stop(), 1);
  p2p_.QueueConnects({3});
  nas.Start();
  ASSERT_TRUE(AwaitRequest(3, "check_user.cgi"));
  p2p_.Feed(3, 0, Message(0x7055, kLoginOk));
  ASSERT_TRUE(log_.WaitUntil([](const NasCallbackLog& l) {
    return std::count(l.statuses.begin(), l.statuses.end(), kNasStatusOnline) == 4;
  }));
  nas.Stop();
  nas.SetEventCallback(nullptr, nullptr);
}

}  // namespace
