// Every command code of the camera command table, driven over the LAN link
// and over the P2P link against a simulated camera each (same start state),
// one connection per link for the whole sweep. Each code is sent through
// the request operation that carries it, and what the link reports is
// checked against the code's answer rule: the record and its size, the set
// result and its follow-up, the list entries, the picture, the transfer
// outcome. Codes whose answer is dropped by design are checked to have
// reached the camera. After each code a status request works as a barrier,
// so every report of the code has arrived and none is unexpected. The test
// prints one table: code | name | LAN | P2P.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_p2p.h"
#include "sdk/camera/camera_tcp.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/p2p_codec.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/sdk/camera/p2p_fixture.h"

namespace {

using namespace p2p_camera_test;

// Each answer, follow-up and barrier is awaited at most this long.
constexpr auto kAnswerWait = 5s;

// The device file whose MD5 the camera is asked for, card files the
// commands read or delete, and a text a command carries.
constexpr char kDeviceFile[] = "/mnt/push/cert.pem";
constexpr char kVideoFile[] = "20200301080000_0.h264";
constexpr char kPictureFile[] = "20200301083000.jpg";
constexpr char kDeletedFile[] = "20200301201500_0.h264";
constexpr char kDeviceText[] = "var text=\"sweep\";\r\n";
constexpr size_t kUploadBytes = 20000;

// On P2P the answer-code map names no answer for these: the camera's
// answer is read and dropped.
const std::set<int> kP2pUnmapped = {CGI_SET_FACTORY_PARAM, CGI_SET_IOS_PUSHPARAM, CGI_TRANS_CMD_STRING_PUSH_PLAN,
                                    CGI_TRANS_CMD_STRING_RECORD_PLAN, CGI_TRANS_CMD_STRING_TYPE,
                                    CGI_LIVESTREAM_RECORD};

struct SweepReports : Reports {
  int log_entries = 0;
  static void OnLog(int, int, int, int, void* ctx) {
    auto* r = static_cast<SweepReports*>(ctx);
    r->Add([&] { ++r->log_entries; });
  }
};

struct Counts {
  std::map<int, size_t> gets;
  size_t sets = 0, records = 0, playback = 0;
  int log = 0;
};

struct Row {
  bool ok = true;
  bool comparable = false;  // both links should report the same
  std::string text;
};

_Search_File_t WideSearch() {
  _Search_File_t search{};
  search.start = {2000, 1, 1, 0, 0, 0};
  search.end = {2030, 1, 1, 0, 0, 0};
  return search;
}

// One link under the sweep: the connection, what it reports and the camera
// it talks to.
class SweepLink {
 public:
  SweepLink(bool p2p, CAPCamera& camera, SweepReports& r, sim::SimCamera& sim, sim::P2PServer* side,
            const tagSTRU_TRANSMIT_FILE& upload)
      : p2p_(p2p), camera_(camera), r_(r), sim_(sim), side_(side), upload_(upload) {}

  Row Sweep(const CameraCommandInfo& c) {
    const Counts before = Take();
    Row row = Drive(c, before);
    // The barrier: answers come back in order on both links.
    const size_t barrier = r_.GetCount(CGI_GET_STATUS);
    if (camera_.GetParam(CGI_GET_STATUS) <= 0 || !AwaitGet(CGI_GET_STATUS, barrier)) {
      return Fail(row, "no answer to the barrier");
    }
    const std::string unexpected = Unexpected(c, before);
    if (!unexpected.empty()) return Fail(row, "unexpected" + unexpected);
    // Lists are whole once the barrier's answer is in.
    const Counts after = Take();
    if (c.answer == CameraAnswerRule::kDropped) {
      r_.Locked([&] {
        for (size_t i = before.sets; i < r_.sets.size(); ++i) {
          if (P2pSiblings(c).count(r_.sets[i].first)) {
            row.text += "; reported as " + std::to_string(r_.sets[i].first);
            row.comparable = false;
          }
        }
      });
    }
    if (c.answer == CameraAnswerRule::kRecordFileList) row.text = std::to_string(after.records - before.records) + " " + row.text;
    if (c.answer == CameraAnswerRule::kDeviceLog) row.text = std::to_string(after.log - before.log) + " " + row.text;
    return row;
  }

 private:
  static Row Fail(Row row, const std::string& why) {
    row.ok = false;
    row.text += (row.text.empty() ? "" : "; ") + why;
    return row;
  }

  Counts Take() {
    return r_.Locked([&] {
      Counts c;
      for (const auto& [code, list] : r_.gets) c.gets[code] = list.size();
      c.sets = r_.sets.size();
      c.records = r_.records.size();
      c.playback = r_.playback.size();
      c.log = r_.log_entries;
      return c;
    });
  }
  bool AwaitGet(int code, size_t before) {
    return r_.Await([&] { return r_.gets.count(code) && r_.gets[code].size() > before; }, kAnswerWait);
  }
  // The result of the first set report under `code` after `from`.
  std::optional<int> AwaitSet(int code, size_t from) {
    std::optional<int> result;
    r_.Await(
        [&] {
          for (size_t i = from; i < r_.sets.size(); ++i) {
            if (r_.sets[i].first == code) {
              result = r_.sets[i].second;
              return true;
            }
          }
          return false;
        },
        kAnswerWait);
    return result;
  }
  bool AwaitRequest(const char* cgi, size_t seen) {
    return sim_.AwaitLog(std::string("GET ") + cgi + "?", seen + 1, kAnswerWait);
  }
  size_t Requests(const char* cgi) { return sim_.CountLog(std::string("GET ") + cgi + "?"); }

  // Sends the code the way its request operation does; > 0 when queued.
  int Send(const CameraCommandInfo& c) {
    switch (c.op) {
      case CameraRequestOp::kQueryOrWrite: return camera_.GetParam(c.code);
      case CameraRequestOp::kWrite: {
        if (c.record_size == kCameraTextArgument) {
          const char* text = c.code == CGI_GETRECORDJPG     ? kVideoFile
                             : c.code == CGI_GET_TF_PICTURE ? kPictureFile
                             : c.code == CGI_DEL_RECORD_FILE ? kDeletedFile
                                                             : "sweep";
          return camera_.SetParam(c.code, text, static_cast<int>(strlen(text)));
        }
        Bytes record(static_cast<size_t>(c.record_size), 0);
        if (c.code == CGI_SET_USERS) {  // keep the account the links log in with
          tag_STRU_USER_INFO users{};
          snprintf(users.user3, sizeof(users.user3), "%s", kUser);
          snprintf(users.pwd3, sizeof(users.pwd3), "%s", kPassword);
          record = Record(users);
        } else if (c.code == CGI_P2P_UPGRADE_CONFIRM) {
          record[0] = 1;
        }
        return camera_.SetParam(c.code, record.data(), c.record_size);
      }
      case CameraRequestOp::kSearchRecordFile: {
        const _Search_File_t search = WideSearch();
        return camera_.SearchRecordFile(&search);
      }
      case CameraRequestOp::kSearchDeviceLog: {
        const _Search_File_t search = WideSearch();
        return camera_.SearchDeviceLog(&search, &SweepReports::OnLog, &r_);
      }
      case CameraRequestOp::kPlayRecord: {
        tagRecordFilePlay play{};
        snprintf(play.szFilename, sizeof(play.szFilename), "%s", kVideoFile);
        play.streamid = 4;
        return camera_.PlayRecord(&play);
      }
      case CameraRequestOp::kGetFileMD5:
        return camera_.GetFileMD5(c.code, kDeviceFile, static_cast<int>(strlen(kDeviceFile)));
      case CameraRequestOp::kTransmitFile:
        // The transfer runs on P2P only; on the LAN the announcement goes
        // out as a plain request.
        return p2p_ ? camera_.TransmitFile(&upload_) : camera_.SetParam(c.code, &upload_, sizeof(upload_));
      case CameraRequestOp::kSearchRecordPage: {
        const CameraRecordPageRequest page{0, 10};
        return camera_.SearchRecordPage(&page);
      }
      case CameraRequestOp::kNone: return 0;
    }
    return 0;
  }

  // What arrives for one code, by its answer rule.
  Row Drive(const CameraCommandInfo& c, const Counts& before) {
    Row row;
    if (c.op == CameraRequestOp::kNone) {
      // Answer only: the camera sends it unasked, which only P2P carries.
      if (!p2p_) return {true, false, "answer only: none on this link"};
      side_->PushDeviceText(kDeviceText);
      if (!AwaitGet(c.report_as, before.gets.count(c.report_as) ? before.gets.at(c.report_as) : 0)) {
        return Fail(row, "no text");
      }
      const Bytes text = r_.LastGet(c.report_as);
      if (std::string(text.begin(), text.end()) != kDeviceText) return Fail(row, "wrong text");
      return {true, false, "text " + std::to_string(text.size()) + " B"};
    }
    const size_t seen = Requests(c.cgi);
    const int queued = Send(c);
    if (queued <= 0) return Fail(row, "not queued (" + std::to_string(queued) + ")");
    if (c.op == CameraRequestOp::kPlayRecord) {
      if (!r_.Await([&] { return r_.playback.size() > before.playback; }, kAnswerWait)) {
        return Fail(row, "no playback frame");
      }
      return {true, true, "answer dropped; playback frames"};
    }
    if (c.op == CameraRequestOp::kTransmitFile && p2p_) {
      const std::optional<int> outcome = AwaitSet(c.report_as, before.sets);
      if (outcome != kTransferMd5Matched) return Fail(row, "transfer outcome " + std::to_string(outcome.value_or(-1)));
      const size_t progress = r_.Locked([&] {
        return static_cast<size_t>(std::count_if(r_.sets.begin() + static_cast<std::ptrdiff_t>(before.sets),
                                                  r_.sets.end(),
                                                  [](const auto& s) { return s.first == kCameraTransferProgressId; }));
      });
      if (sim_.ReceivedFile(upload_.filename).value_or("").size() != kUploadBytes) return Fail(row, "file not received");
      return {true, false, "transfer: " + std::to_string(progress) + " chunks, outcome " + std::to_string(*outcome)};
    }
    if (!AwaitRequest(c.cgi, seen)) return Fail(row, "the camera got no request");

    const bool unmapped = p2p_ && kP2pUnmapped.count(c.code);
    switch (c.answer) {
      case CameraAnswerRule::kDropped: return {true, true, "request seen; answer dropped"};
      case CameraAnswerRule::kSetResult: {
        if (unmapped) return {true, false, "request seen; answer unmapped"};
        const std::optional<int> result = AwaitSet(c.report_as, before.sets);
        if (!result) return Fail(row, "no set result");
        row = {true, true, "set " + std::to_string(*result)};
        if (*result == 1 && c.follow_up) {
          const std::optional<int> next = AwaitSet(c.follow_up, before.sets);
          if (!next) return Fail(row, "no follow-up result");
          row.text += ", then " + std::to_string(c.follow_up) + " set " + std::to_string(*next);
        }
        return row;
      }
      case CameraAnswerRule::kFollowUpOnly: {
        const CameraCommandInfo* next = FindCameraCommand(c.follow_up);
        if (!next) return Fail(row, "no follow-up in the table");
        if (next->answer == CameraAnswerRule::kRecord) {
          if (!AwaitGet(next->report_as, before.gets.count(next->report_as) ? before.gets.at(next->report_as) : 0)) {
            return Fail(row, "no follow-up record");
          }
          return {true, true, "via " + std::to_string(next->code) + ": get " +
                                  std::to_string(r_.LastGet(next->report_as).size()) + " B"};
        }
        const std::optional<int> result = AwaitSet(next->report_as, before.sets);
        if (!result) return Fail(row, "no follow-up result");
        return {true, true, "via " + std::to_string(next->code) + ": set " + std::to_string(*result)};
      }
      case CameraAnswerRule::kRecord: {
        const size_t had = before.gets.count(c.report_as) ? before.gets.at(c.report_as) : 0;
        if (!AwaitGet(c.report_as, had)) return Fail(row, "no record");
        const size_t size = r_.LastGet(c.report_as).size();
        if (size != static_cast<size_t>(c.answer_size)) return Fail(row, "record of " + std::to_string(size) + " B");
        return {true, true, "get " + std::to_string(size) + " B"};
      }
      case CameraAnswerRule::kRawBytes: {
        const size_t had = before.gets.count(c.code) ? before.gets.at(c.code) : 0;
        if (!AwaitGet(c.code, had)) return Fail(row, "no picture");
        const Bytes picture = r_.LastGet(c.code);
        if (picture.size() < 4 || picture[0] != 0xFF || picture[1] != 0xD8 || picture.end()[-2] != 0xFF ||
            picture.end()[-1] != 0xD9) {
          return Fail(row, "not a whole JPEG (" + std::to_string(picture.size()) + " B)");
        }
        return {true, false, "JPEG " + std::to_string(picture.size()) + " B"};
      }
      case CameraAnswerRule::kFileMd5: {
        const size_t had = before.gets.count(c.code) ? before.gets.at(c.code) : 0;
        if (!AwaitGet(c.code, had)) return Fail(row, "no MD5");
        const Bytes md5 = r_.LastGet(c.code);
        const std::optional<std::string> file = sim_.ReceivedFile(kDeviceFile);
        if (!file || std::string(md5.begin(), md5.end()) != sim::Md5Hex(*file)) return Fail(row, "wrong MD5");
        return {true, true, "MD5 text " + std::to_string(md5.size()) + " B"};
      }
      case CameraAnswerRule::kLoginCheck:
        // The login check is P2P's; it ran when the link connected.
        return {true, false, p2p_ ? "request seen; login 100 at connect" : "request seen; no login check here"};
      case CameraAnswerRule::kTransferStep: return {true, false, "request seen; no transfer here"};
      case CameraAnswerRule::kUpgradeConfirm: {
        const std::optional<int> result = AwaitSet(c.code, before.sets);
        if (!result) return Fail(row, "no result");
        return {true, false, "set " + std::to_string(*result)};
      }
      case CameraAnswerRule::kRecordFileList: {
        if (!r_.Await([&] { return r_.records.size() > before.records; }, kAnswerWait)) return Fail(row, "no entry");
        // The rest of the list arrives before the barrier's answer.
        return {true, true, "record entries"};
      }
      case CameraAnswerRule::kDeviceLog:
        if (!r_.Await([&] { return r_.log_entries > before.log; }, kAnswerWait)) return Fail(row, "no entry");
        return {true, true, "log entries"};
      case CameraAnswerRule::kDeviceText: return Fail(row, "a request for an answer-only code");
    }
    return Fail(row, "unknown rule");
  }

  // What the other commands of the same CGI report, on P2P.
  std::set<int> P2pSiblings(const CameraCommandInfo& c) const {
    std::set<int> siblings;
    if (!p2p_ || !c.cgi) return siblings;
    for (const CameraCommandInfo& other : CameraCommands()) {
      if (other.code != c.code && other.cgi && std::string(other.cgi) == c.cgi) siblings.insert(other.report_as);
    }
    return siblings;
  }

  // Reports since `before` that the code does not explain.
  std::string Unexpected(const CameraCommandInfo& c, const Counts& before) {
    std::set<int> allowed = {CGI_GET_STATUS, c.report_as};
    if (c.follow_up) {
      allowed.insert(c.follow_up);
      if (const CameraCommandInfo* next = FindCameraCommand(c.follow_up)) allowed.insert(next->report_as);
    }
    if (c.op == CameraRequestOp::kTransmitFile) allowed.insert(kCameraTransferProgressId);
    // On P2P an answer goes by its code, and the camera has one code per
    // CGI: a get_params.cgi answer feeds every section, and the two forms
    // of set_factory_param.cgi are answered alike.
    for (int sibling : P2pSiblings(c)) allowed.insert(sibling);
    const Counts now = Take();
    std::string what;
    for (const auto& [code, count] : now.gets) {
      const size_t had = before.gets.count(code) ? before.gets.at(code) : 0;
      if (count > had && !allowed.count(code)) what += " get " + std::to_string(code);
    }
    r_.Locked([&] {
      for (size_t i = before.sets; i < r_.sets.size(); ++i) {
        if (!allowed.count(r_.sets[i].first)) what += " set " + std::to_string(r_.sets[i].first);
      }
    });
    if (c.answer != CameraAnswerRule::kRecordFileList && now.records != before.records) what += " record entries";
    if (c.answer != CameraAnswerRule::kDeviceLog && now.log != before.log) what += " log entries";
    return what;
  }

  bool p2p_;
  CAPCamera& camera_;
  SweepReports& r_;
  sim::SimCamera& sim_;
  sim::P2PServer* side_;
  const tagSTRU_TRANSMIT_FILE& upload_;
};

class CameraSweep : public CameraP2p {};

TEST_F(CameraSweep, EveryCommandOverLanAndP2p) {
  // The file the P2P link uploads.
  std::string content(kUploadBytes, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + 3);
  // In a folder of its own: runs in parallel must not share the file.
  const TempDir dir;
  const std::string path = dir.File("camera_sweep_upload.bin");
  {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), f), content.size());
    fclose(f);
  }
  tagSTRU_TRANSMIT_FILE upload{};
  snprintf(upload.localpath, sizeof(upload.localpath), "%s", path.c_str());
  snprintf(upload.filename, sizeof(upload.filename), "sweep.bin");
  snprintf(upload.filever, sizeof(upload.filever), "1.0");
  upload.filesize = static_cast<int32_t>(content.size());
  const std::string md5 = sim::Md5Hex(content);
  memcpy(upload.filemd5, md5.data(), sizeof(upload.filemd5));

  // Two cameras in the same state: one behind the LAN server, one behind
  // the P2P side.
  sim::SimCamera& p2p_camera = StartCamera();
  sim::SimCameraOptions lan_options;
  lan_options.identity = p2p_camera.options().identity;
  sim::SimCamera lan_camera(lan_options);
  sim::LanServer lan_server(lan_camera);
  ASSERT_TRUE(lan_server.Start());

  SweepReports lan_reports, p2p_reports;
  loginInfo lan_login = Login();
  snprintf(lan_login.szIp, sizeof(lan_login.szIp), "127.0.0.1");
  lan_login.nPort = lan_server.port();
  CAPTcpCamera lan(lan_login);
  CAPP2pCamera p2p(Login());
  Watch(lan, lan_reports);
  Watch(p2p, p2p_reports);
  ASSERT_EQ(lan.Start(), 1);
  ASSERT_EQ(p2p.Start(), 1);
  EXPECT_EQ(lan.TransmitFile(&upload), 0);  // no file transfer on the LAN
  // Online, with the login's own requests answered.
  ASSERT_TRUE(p2p_reports.AwaitStatus(100));
  ASSERT_TRUE(p2p_reports.AwaitGet(CGI_GET_PARAMS_ALARM));
  ASSERT_TRUE(p2p_reports.AwaitGet(CGI_SNAPSHOT));

  SweepLink links[] = {{false, lan, lan_reports, lan_camera, nullptr, upload},
                       {true, p2p, p2p_reports, p2p_camera, p2p_side_.get(), upload}};
  // Those that clear the card or the settings go last.
  std::vector<CameraCommandInfo> commands(CameraCommands().begin(), CameraCommands().end());
  std::stable_partition(commands.begin(), commands.end(), [](const CameraCommandInfo& c) {
    return c.code != CGI_SET_FORMATSD && c.code != CGI_RESTORE_FACTORY;
  });
  std::vector<std::pair<Row, Row>> rows;
  for (const CameraCommandInfo& c : commands) rows.emplace_back(links[0].Sweep(c), links[1].Sweep(c));

  printf("%-6s | %-34s | %-44s | %s\n", "code", "name", "LAN", "P2P");
  for (size_t i = 0; i < commands.size(); ++i) {
    const CameraCommandInfo& c = commands[i];
    const auto& [on_lan, on_p2p] = rows[i];
    printf("%-6d | %-34s | %-44s | %s\n", c.code, c.name,
           (std::string(on_lan.ok ? "" : "FAIL ") + on_lan.text).c_str(),
           (std::string(on_p2p.ok ? "" : "FAIL ") + on_p2p.text).c_str());
    EXPECT_TRUE(on_lan.ok) << c.code << " " << c.name << " over LAN: " << on_lan.text;
    EXPECT_TRUE(on_p2p.ok) << c.code << " " << c.name << " over P2P: " << on_p2p.text;
    if (on_lan.comparable && on_p2p.comparable) {
      EXPECT_EQ(on_lan.text, on_p2p.text) << c.code << " " << c.name;
    }
  }
  lan.Stop();
  p2p.Stop();
  lan_server.Stop();
  unlink(path.c_str());
}

}  // namespace
