// Writes the generated seed corpora of the fuzz targets into
// <folder>/<target>/seeds/ (normally tools/fuzz): the P2P builders' datagrams,
// the simulated camera's and WVR's answers to each command the client
// builds, HTTP exchanges, media frames, relay packets, search answers, H.264
// frames from libx264 with a hand-written high-profile frame, a user-defaults
// file and a store written by the app's own code (with 512-byte pages, to
// stay small), the camera's and WVR's P2P channel streams (answers plain and
// under the command key, frames, playback, alarms), push-server answers and
// notification payloads, a keychain, the app's settings, strings tables,
// JPEG and MJPEG pictures from libjpeg-turbo and ADPCM audio frames. Seeds
// of the same name are replaced; others (inputs that once crashed a target)
// stay.
//   build/tools/fuzz/fuzz_make_seeds tools/fuzz
#include <arpa/inet.h>
#include <sqlite3.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/little_endian.h"
#include "device/db_helper.h"
#include "device/relay_packet.h"
#include "p2p/wire.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "platform/core/keychain.h"
#include "platform/core/user_defaults.h"
#include "sdk/camera/camera_command_channel.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_packet.h"
#include "sdk/common/crypto.h"
#include "sdk/common/did_family.h"
#include "sdk/common/media_frame.h"
#include "sdk/common/p2p_channels.h"
#include "sdk/common/udp_search_socket.h"
#include "sdk/media/adpcm.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_p2p_protocol.h"
#include "sdk/wvr/nas_packet.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The folder the seeds go under, taken from main's argument; g_written counts every file written
// and is printed at the end.
fs::path g_root;
int g_written = 0;

Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes <root>/<target>/seeds/<name>, truncating any file of that name; other files in that
// folder are left alone.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = g_root / target / "seeds";
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++g_written;
}

// The target of a request text: between "GET " (when there is one) and the
// first blank.
std::string TargetOf(std::string_view request) {
  // For example, "GET /get_status.cgi?x=1 HTTP/1.1" gives "/get_status.cgi?x=1". With no blank,
  // find returns npos and the whole rest is kept.
  if (request.substr(0, 4) == "GET ") request.remove_prefix(4);
  return std::string(request.substr(0, request.find(' ')));
}

// Every character other than a letter, digit, '_' or '-' becomes '_', so command names can serve
// as file names; "set alias/x" becomes "set_alias_x". The cast to unsigned char keeps isalnum
// defined for bytes above 127.
std::string SafeName(std::string name) {
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
  }
  return name;
}

void P2pSeeds() {
  P2PWireDID did;
  p2p_make_did("ABCDEFG", 2147483647, "XYZ", &did);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(32100);
  // The loopback address in network order, like the port above it; every address message and all
  // three relay entries use this one address.
  a.sin_addr.s_addr = htonl(0x7F000001);
  const sockaddr_in relays[3] = {a, a, a};
  uint8_t payload[300];
  for (size_t i = 0; i < sizeof(payload); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  // The acknowledged indices run across the 16-bit wrap, from 65534 through 0 to 2.
  const uint16_t indices[5] = {65534, 65535, 0, 1, 2};
  // Each pair is a seed name and the datagram its builder returns; the builder's bytes and size
  // are copied into the seed file below.
  const std::pair<const char*, P2PDatagram> all[] = {
      {"hello", p2p_build_empty(kP2PServerHello)},
      {"hello_answer", p2p_build_address_message(kP2PHelloAnswer, a)},
      {"connect_status", p2p_build_status(kP2PConnectStatus, 254)},
      {"status_enciphered", p2p_build_status_enciphered(3)},
      {"connect_request", p2p_build_connect_request(did, a)},
      {"punch", p2p_build_did_message(kP2PPunch, did)},
      {"relay_list", p2p_build_relay_list(relays, 3)},
      {"relay_port", p2p_build_relay_port(5, 40000)},
      {"relay_request", p2p_build_relay_request(did, a, 5)},
      {"relay_announce_request", p2p_build_relay_announce_request(a, 5)},
      {"relay_announce", p2p_build_relay_announce(5, did, 0)},
      {"data", p2p_build_data(kP2PData, 1, 65535, payload, sizeof(payload))},
      {"unacked_data", p2p_build_data(kP2PUnackedData, 7, 3, payload, 17)},
      {"ack", p2p_build_ack(2, indices, 5)},
      {"keep_alive", p2p_build_empty(kP2PKeepAlive)},
  };
  for (const auto& [name, d] : all) Seed("p2p_receive", name, Bytes(d.bytes, d.bytes + d.size));
  Seed("p2p_receive", "did_text", FromText("abcd-123456-xyz"));
}

// options, script, stream (see http_answer_fuzz.cpp).
Bytes HttpInput(uint8_t options, const Bytes& script, std::string_view stream) {
  // The second byte is the step count less one, which the target turns back with (byte & 15) + 1.
  // For {0x05, 0x00, 0x83} it is 2, and the target takes 3 steps. The script must not be empty,
  // because size() - 1 would wrap.
  Bytes out{options, static_cast<uint8_t>(script.size() - 1)};
  out.insert(out.end(), script.begin(), script.end());
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// Options decode as in the target. For example, 0x0F | 0x30 = 0x3F: bit 0 set gives a growing
// body, (0x3F >> 1) & 7 = 7 gives 70000, (0x3F >> 4) & 3 = 3 gives a header of 8192, and bits 6-7
// = 0 give one answer.
void HttpSeeds() {
  const std::string status = "var alias=\"garden\";\r\nvar deviceid=\"ABCD-123456-EFGHI\";\r\n";
  const std::string length_answer = "HTTP/1.1 200 OK\r\nServer: camera\r\nContent-Type: text/plain\r\n"
                                    "Content-Length: " + std::to_string(status.size()) + "\r\n\r\n" + status;
  // Chunk sizes are hex: 0x1a = 26 is exactly the text up to "var result=0". The second chunk
  // carries an extension, and a trailer line follows the last, empty chunk.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "7\r\nvar ali\r\n1a;ext=1\r\nas=\"garden\";\r\nvar result=0\r\n"
                              "2\r\n;\n\r\n0\r\nX-Trailer: 1\r\n\r\n";
  // growing body up to 70000, 64-byte receives
  Seed("http_answer", "content_length", HttpInput(0x0F | 0x30, {0x3F}, length_answer));
  // fixed 4096-byte body, receives of 6 bytes, a silence, a second's pause
  Seed("http_answer", "chunked_trickle", HttpInput(0x0C | 0x30, {0x05, 0x00, 0x83}, chunked));
  // two answers on one connection, large receives
  Seed("http_answer", "keep_alive", HttpInput(0x4E | 0x30, {0x7F}, length_answer + length_answer));
  // a body larger than a 16-byte buffer
  Seed("http_answer", "too_large", HttpInput(0x04 | 0x20, {0x10}, length_answer));
  // one header byte a second
  Seed("http_answer", "slow_header", HttpInput(0x0E | 0x30, {0x80}, length_answer));
  // 0x3E gives a fixed body of 70000 and one answer. The 34 stream bytes all fit in the first
  // 64-byte receive, so the body ends when the peer closes, since the answer carries no length.
  Seed("http_answer", "no_length", HttpInput(0x0E | 0x30, {0x3F, 0x01}, "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody"));
}

// Header fields are little-endian: the magic at 0, the type at 4, seconds at 8 (a fixed base plus
// the frame number), the number at 12 and the payload length at 16. Every other header byte stays
// zero.
Bytes Frame(uint8_t type, uint32_t number, const Bytes& payload) {
  Bytes out(kMediaFrameHeaderSize + payload.size(), 0);
  qvt::PutLe32(&out[0], kMediaFrameMagic);
  out[4] = type;
  qvt::PutLe32(&out[8], 1700000000 + number);
  qvt::PutLe32(&out[12], number);
  qvt::PutLe32(&out[16], static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), out.begin() + kMediaFrameHeaderSize);
  return out;
}

// The stream holds up to three clip frames, then one audio frame of the device payload size filled
// with 0x11, then an alarm frame with no payload. with_script puts the step count less one in
// front, as HttpInput does.
void FrameSeeds(const std::vector<qvt::fixtures::EncodedFrame>& clip) {
  Bytes stream;
  for (size_t i = 0; i < clip.size() && i < 3; ++i) {
    const Bytes f = Frame(clip[i].key ? kFrameH264I : kFrameH264P, static_cast<uint32_t>(i), clip[i].payload);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const Bytes audio = Frame(kFrameAudio, 9, Bytes(kAudioFramePayload, 0x11));
  stream.insert(stream.end(), audio.begin(), audio.end());
  const Bytes alarm = Frame(kFrameAlarmFirst, 10, {});
  stream.insert(stream.end(), alarm.begin(), alarm.end());
  auto with_script = [&](Bytes script, const Bytes& bytes) {
    Bytes out{static_cast<uint8_t>(script.size() - 1)};
    out.insert(out.end(), script.begin(), script.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  };
  Seed("frame_cutter", "frames_large_receives", with_script({0xFF}, stream));
  Seed("frame_cutter", "frames_small_receives", with_script({0x00, 0x06, 0x1F, 0x84}, stream));
  Bytes broken = stream;
  // The second frame starts right after the first frame's header and payload, and its magic is at
  // offset 0 of the frame. Flipping that byte leaves the rest of the stream intact.
  broken[kMediaFrameHeaderSize + clip[0].payload.size()] ^= 0xFF;  // the second frame's magic
  Seed("frame_cutter", "out_of_step", with_script({0x40}, broken));
}

// One seed is written per command whose answer is neither dropped nor raw bytes. Its first byte is
// the command's index in that filtered list, cut to one byte, then the byte 32, then the answer
// text.
void CameraSeeds() {
  peers::sim_camera::SimCamera camera;
  CAPCameraPacket packet;
  packet.SetUser("admin", "admin");
  std::vector<const CameraCommandInfo*> commands;
  for (const CameraCommandInfo& c : CameraCommands()) {
    if (c.answer != CameraAnswerRule::kDropped && c.answer != CameraAnswerRule::kRawBytes) commands.push_back(&c);
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const CameraCommandInfo& c = *commands[i];
    // The record has at least one byte so that data() points somewhere. For a command with no
    // record, nullptr and size 0 are passed instead.
    std::vector<uint8_t> record(c.record_size > 0 ? static_cast<size_t>(c.record_size) : 1, 0);
    std::vector<char> request(kCameraRequestCapacity);
    int length = 0;
    std::string answer;
    // Only query-or-write commands are built and sent to the simulated camera; the body of its
    // reply becomes the answer text.
    if (c.op == CameraRequestOp::kQueryOrWrite &&
        packet.BuildCommand(c.code, c.record_size > 0 ? record.data() : nullptr, c.record_size > 0 ? c.record_size : 0,
                            request.data(), request.size(), &length) == 1) {
      answer = camera.HandleTarget(TargetOf(std::string_view(request.data(), static_cast<size_t>(length)))).body;
    }
    // Answers for these rules are written by hand and replace whatever the simulated camera gave.
    if (c.answer == CameraAnswerRule::kRecordFileList) {
      answer = "var record_num0=2;\r\nvar record_name0[0]=\"20240501100000_010.h264\";\r\n"
               "var record_size0[0]=1048576;\r\nvar record_name0[1]=\"20240501110000_010.h264\";\r\n"
               "var record_size0[1]=2048;\r\n";
    } else if (c.answer == CameraAnswerRule::kDeviceLog) {
      answer = "var logcnt=2;\r\nvar log_time[0]=1700000000;\r\nvar log_type[0]=3;\r\nvar log_time[1]=1700000100;\r\n";
    } else if (c.answer == CameraAnswerRule::kFileMd5) {
      answer = "filemd5= 0123456789abcdef0123456789abcdef;\r\n";
    } else if (c.answer == CameraAnswerRule::kTransferStep || c.answer == CameraAnswerRule::kUpgradeConfirm) {
      answer = "result= 0;\r\n";
    }
    if (answer.empty()) answer = "var result=0;\r\n";
    Bytes input{static_cast<uint8_t>(i), 32};
    input.insert(input.end(), answer.begin(), answer.end());
    Seed("camera_answers", SafeName(c.name), input);
  }
}

// Builds the same kind of input as CameraSeeds, with only the command index in front. It asks the
// simulated recorder only for commands without a request record. Files are named by code; for
// example, code 0x6001 gives "code_6001".
void WvrSeeds() {
  peers::SimWvrOptions options;
  options.password = "secret";
  peers::SimWvrDevice wvr(options);
  CAPNasPacket packet;
  packet.SetUser("admin", "secret");
  std::vector<const NasCommandInfo*> commands;
  for (const NasCommandInfo& c : NasCommandTable()) {
    if (c.answer != NasAnswerRule::kDrop) commands.push_back(&c);
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const NasCommandInfo& c = *commands[i];
    std::string answer;
    if (c.answer == NasAnswerRule::kRecordList) {
      answer = "var record_num0=2;\r\nvar record_name0[0]=\"ch0_20240501100000.h264\";\r\n"
               "var record_channel0[0]=0;\r\nvar record_size0[0]=1048576;\r\nvar record_starttime0[0]=1714557600;\r\n"
               "var record_name0[1]=\"ch1_20240501110000.h264\";\r\nvar record_channel0[1]=1;\r\n";
    } else if (c.request_size == 0) {
      std::vector<char> request(kNasRequestCapacity);
      int length = 0;
      if (packet.BuildCommand(c.code, nullptr, 0, request.data(), request.size(), &length) == 1) {
        const std::string target = TargetOf(std::string_view(request.data(), static_cast<size_t>(length)));
        if (auto text = wvr.HandleCommand(peers::SimWvrRequest::Parse(target))) answer = *text;
      }
    }
    if (answer.empty()) answer = "var result=0;\r\n";
    Bytes input{static_cast<uint8_t>(i)};
    input.insert(input.end(), answer.begin(), answer.end());
    char name[32];
    snprintf(name, sizeof(name), "code_%04X", static_cast<unsigned>(c.code));
    Seed("wvr_answers", name, input);
  }
}

// EncodeRelayPacket's result is dereferenced without a check. The LAN alarm is plain JSON and
// swaps the server alarm's types: warnType is text there and sendtimes a number, with the DID in
// lower case.
void RelaySeeds() {
  const std::string alarm = R"({"terminalNo":"ABCD-123456-EFGHI","warnType":1,"sendtimes":"1700000000"})";
  Seed("relay_packet", "server_alarm", *qvt::EncodeRelayPacket(qvt::kRelayAlarm, alarm));
  Seed("relay_packet", "server_notice", *qvt::EncodeRelayPacket(qvt::kRelayServerNotice, R"({"code":0,"msg":"ok"})"));
  Seed("relay_packet", "wake_up",
       *qvt::EncodeRelayPacket(qvt::kRelayWakeUp, qvt::RelayServerWakeUpBody("TOKEN1", "ABCD-123456-EFGHI")));
  Seed("relay_packet", "lan_alarm", FromText(R"({"terminalNo":"abcd-123456-efghi","warnType":"0","sendtimes":1700000001})"));
  Bytes truncated = *qvt::EncodeRelayPacket(qvt::kRelayAlarm, alarm);
  // Cut to 40 bytes, so the encoded packet ends early.
  truncated.resize(40);
  Seed("relay_packet", "truncated", truncated);
}

// The datagram is a 2-byte tag and a 2-byte answer kind, both little-endian, followed by the raw
// description record.
void SearchSeeds() {
  _stBcastParam answer{};
  snprintf(answer.ip, sizeof(answer.ip), "127.0.0.1");
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  memcpy(answer.mac, mac, sizeof(mac));
  answer.port = 81;
  snprintf(answer.did, sizeof(answer.did), "ABCD-123456-EFGHI");
  snprintf(answer.name, sizeof(answer.name), "garden");
  answer.smart_connect = 1;
  answer.device_type = 2;
  Bytes datagram(4 + sizeof(answer));
  qvt::PutLe16(&datagram[0], kSearchTag);
  qvt::PutLe16(&datagram[2], kSearchAnswerDevice);
  memcpy(&datagram[4], &answer, sizeof(answer));
  Seed("lan_search", "device", datagram);
  // 120 bytes leave 116 bytes of the record, so the lan_search target must read the rest of the
  // fields as zero.
  Bytes short_one(datagram.begin(), datagram.begin() + 120);
  Seed("lan_search", "short", short_one);
  Bytes other = datagram;
  // Only the answer kind differs, so the target must turn this one down.
  qvt::PutLe16(&other[2], kSearchAnswerOther);
  Seed("lan_search", "other", other);
}

void H264Seeds(const std::vector<qvt::fixtures::EncodedFrame>& clip) {
  for (size_t i = 0; i < clip.size() && i < 2; ++i) {
    // Each file is named by whether its frame is a key frame.
    Seed("h264", clip[i].key ? "x264_key" : "x264_p", clip[i].payload);
  }
  // A high-profile (100) SPS with its chroma and bit-depth fields, a PPS, an
  // IDR slice header and a 4-byte start code with trailing zeros.
  const Bytes high = {0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40, 0x50, 0x05, 0xBB,
                      0x01, 0x10, 0x00, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0xC0, 0xF1, 0x83,
                      0x19, 0x60, 0x00, 0x00, 0x00, 0x01, 0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0, 0x00, 0x00,
                      0x01, 0x65, 0x88, 0x84, 0x00, 0x33, 0xFF, 0x00, 0x00};
  Seed("h264", "high_profile", high);
  const Bytes aud_sei = {0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01, 0x06, 0x05, 0x01, 0x00, 0x80,
                         0x00, 0x00, 0x01, 0x41, 0x9A, 0x02, 0x03};
  Seed("h264", "aud_sei_slice", aud_sei);
}

// One value of each setter kind is written through the app's own class, then the file it left is
// read back as the seed; the ReadFile result is not checked.
void UserDefaultsSeeds(const fs::path& scratch) {
  const fs::path file = scratch / "UserDefaults.json";
  qvt::UserDefaults defaults(file);
  defaults.SetBool("RemotePush", true);
  defaults.SetString("NewDeviceToken", "0123456789abcdef");
  defaults.SetInteger("AlarmSound", 3);
  defaults.SetNumber("Volume", 0.75);
  defaults.SetStringArray("Recent", {"ABCD-123456-EFGHI", "garden"});
  defaults.SetDictionary("DoorbellNotice", nlohmann::json{{"terminalNo", "ABCD-123456-EFGHI"}, {"warnType", 0},
                                                          {"sendtimes", 1700000000}});
  Seed("user_defaults", "written", *qvt::ReadFile(file));
  Seed("user_defaults", "empty_object", FromText("{}"));
}

// The database file is made first with 512-byte pages (VACUUM applies the new page size), so
// QVTDBHelper then works on a file with small pages. Both seeds are the file as read back: once
// right after Open, once after the rows below.
void StoreSeeds(const fs::path& scratch) {
  const fs::path documents = scratch / "Documents";
  fs::create_directories(documents);
  qvt::AppPaths::SetDocuments(documents);
  const fs::path file = qvt::QVTDBHelper::DatabaseFilePath(qvt::QVTDBHelper::kDatabaseFileName);
  sqlite3* raw = nullptr;
  sqlite3_open(file.c_str(), &raw);
  sqlite3_exec(raw, "PRAGMA page_size=512; VACUUM;", nullptr, nullptr, nullptr);
  sqlite3_close(raw);

  qvt::QVTDBHelper db;
  if (!db.Open()) {
    fprintf(stderr, "fuzz_make_seeds: the store does not open\n");
    return;
  }
  Seed("store", "empty", *qvt::ReadFile(file));
  // Two devices, a deleted device, a message, an alarm message and a Wi-Fi entry give the tables
  // rows.
  db.InsertDevice(0, "garden", "ABCD-123456-EFGHI", "127.0.0.1", 81, "admin", "secret", 1, 2);
  db.InsertDevice(0, "recorder", "WVRS-000001-QVTQA", "127.0.0.1", 8090, "admin", "", 0, 10);
  db.AddDelDevice("old", "WXYZ-000001-ABCDE", "127.0.0.1", 80, "admin", "pw", 1, 1);
  db.InsertMessage(1, 1, 0, "/pictures/a.jpg", "2024-05-01 10:00:00", "2024-05-01 10:00:05", 100, "note", 2,
                   "garden");
  db.InsertAlarmMessage(1, 1, 2, "", "motion", "garden");
  db.SaveWiFi("home", "pw");
  db.Close();
  Seed("store", "with_rows", *qvt::ReadFile(file));
}


// ---- P2P channel streams ------------------------------------------------------

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// One record of the channel-record inputs: channel byte, 16-bit length, bytes.
void Record(Bytes& out, uint8_t channel, const Bytes& bytes) {
  // Records hold at most 65535 bytes each, with the length low byte first. 70000 bytes become
  // records of 65535 and 4465. An empty input still writes one record of length 0: the at == 0
  // test enters the loop and the break ends it.
  for (size_t at = 0; at < bytes.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(bytes.size() - at, 65535);
    out.push_back(channel);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
    if (bytes.empty()) break;
  }
}

// The body length is stored in 16 bits, so the callers keep bodies under 65536 bytes. The
// extension defaults to kLengthExtensionNone, and the record-list seeds pass other values.
Bytes CameraAnswer(uint16_t start, uint16_t code, const Bytes& body, uint16_t extension = kLengthExtensionNone) {
  CameraCommandHeader header;
  header.startcode = start;
  header.code = code;
  header.length = static_cast<uint16_t>(body.size());
  header.length_ext = extension;
  Bytes out(kCameraCommandHeaderSize);
  WriteCameraCommandHeader(header, out.data());
  Append(out, body);
  return out;
}

// A text under the command key, zero-padded to whole cipher blocks.
Bytes Encrypted(const uint8_t key[kAesKeySize], const std::string& text) {
  // Room is made for the text and one NUL, then rounded up to whole 16-byte AES blocks, and the
  // buffer starts zeroed, so the padding is NUL bytes. For example, a 20-character text takes 21
  // bytes and becomes 32.
  Bytes plain(AesEcbPaddedSize(text.size() + 1), 0);
  std::copy(text.begin(), text.end(), plain.begin());
  Bytes out(plain.size());
  AesEcbEncrypt(key, plain.data(), plain.size(), out.data(), out.size());
  return out;
}

// The simulated camera's answer to the first command an answer code feeds.
std::string SimCameraAnswer(peers::sim_camera::SimCamera& camera, CAPCameraPacket& packet, uint16_t code) {
  // Only the first command the code feeds is used. Any failure gives an empty text, which the
  // caller replaces with "var result=0;".
  const auto commands = CameraAnswerCommands(code);
  if (commands.empty()) return {};
  const CameraCommandInfo* c = FindCameraCommand(commands[0]);
  if (!c || c->op != CameraRequestOp::kQueryOrWrite) return {};
  std::vector<uint8_t> record(c->record_size > 0 ? static_cast<size_t>(c->record_size) : 1, 0);
  std::vector<char> request(kCameraRequestCapacity);
  int length = 0;
  if (packet.BuildCommand(c->code, c->record_size > 0 ? record.data() : nullptr, c->record_size > 0 ? c->record_size : 0,
                          request.data(), request.size(), &length) != 1) {
    return {};
  }
  return camera.HandleTarget(TargetOf(std::string_view(request.data(), static_cast<size_t>(length)))).body;
}

void CameraP2pCommandSeeds(const Bytes& jpeg) {
  peers::sim_camera::SimCamera camera;
  CAPCameraPacket packet;
  packet.SetUser("admin", "admin");  // the simulated camera's own login
  const char* dids[2] = {"TSTA-000001-ABCDE", "TSTM-000001-ABCDE"};  // key word; derived key
  // The options byte chooses the DID, and with it the way the key is found, and it is also each
  // seed's first byte. Each seed holds the same seven answers, plain or enciphered under that
  // DID's command key.
  for (uint8_t options = 0; options < 2; ++options) {
    char init[kInitServerBufferSize] = {};
    uint8_t key[kAesKeySize];
    CameraCommandKey(GetInitServerByDID(dids[options], init), dids[options], key);
    Bytes plain{options}, ciphered{options};
    for (const uint16_t code : {uint16_t{0x60A0}, uint16_t{0x6001}, uint16_t{0x6002}, uint16_t{0x6003},
                                uint16_t{0x6035}, uint16_t{0x60D1}, uint16_t{0x6011}}) {
      std::string text = SimCameraAnswer(camera, packet, code);
      if (text.empty()) text = "var result=0;\r\n";
      Append(plain, CameraAnswer(kCommandStartPlain, code, FromText(text)));
      Append(ciphered, CameraAnswer(kCommandStartEncrypted, code, Encrypted(key, text)));
    }
    const std::string suffix = options ? "_derived_key" : "_key_word";
    Seed("camera_p2p_command", "answers_plain" + suffix, plain);
    Seed("camera_p2p_command", "answers_encrypted" + suffix, ciphered);
  }
  // The picture (its bytes are never deciphered) and the record lists, with
  // and without a length extension; an empty answer; a code of no command.
  Bytes extended{0};
  Append(extended, CameraAnswer(kCommandStartPlain, 0x6001, {}));
  Append(extended, CameraAnswer(kCommandStartEncrypted, kAnswerSnapshot, jpeg));
  const std::string list = "var record_num0=2;\r\nvar record_name0[0]=\"20240501100000_010.h264\";\r\n"
                           "var record_size0[0]=1048576;\r\nvar record_name0[1]=\"20240501110000_010.h264\";\r\n"
                           "var record_size0[1]=2048;\r\n";
  Append(extended, CameraAnswer(kCommandStartPlain, kAnswerRecordList, FromText(list), 0));
  Append(extended, CameraAnswer(kCommandStartPlain, kAnswerPageList, FromText(list)));
  Append(extended, CameraAnswer(kCommandStartPlain, 0x7777, FromText("var result=0;\r\n")));
  Seed("camera_p2p_command", "picture_and_lists", extended);
  // A record list announced past the data that follows.
  Bytes cut{0};
  // Extension 2 against the default one announces more data than the list that follows.
  Append(cut, CameraAnswer(kCommandStartPlain, kAnswerRecordList, FromText(list), 2));
  Seed("camera_p2p_command", "extension_past_the_end", cut);
}

// Starts from Frame, then writes the milliseconds at 6 and overwrites Frame's seconds at 8 with
// the given value.
Bytes MediaFrame(uint8_t type, uint32_t number, uint32_t seconds, uint16_t ms, const Bytes& payload) {
  Bytes out = Frame(type, number, payload);
  qvt::PutLe16(&out[6], ms);
  qvt::PutLe32(&out[8], seconds);
  return out;
}

// 1024 samples of a sawtooth, from 8000 × (−32) / 32 = −8000 up to 8000 × 31 / 32 = 7750, encoded
// into 512 bytes, which is four bits a sample. The phase shifts the wave so payloads differ.
Bytes AdpcmPayload(int phase) {
  int16_t pcm[1024];
  for (int i = 0; i < 1024; ++i) pcm[i] = static_cast<int16_t>(8000 * ((i * 7 + phase) % 64 - 32) / 32);
  Bytes out(512);
  AdpcmEncodeBlock(pcm, 1024, out.data());
  return out;
}

void CameraP2pMediaSeeds(const std::vector<qvt::fixtures::EncodedFrame>& clip) {
  // Channel bytes: 0 video, 1 audio, 2 playback, 3 alarms.
  Bytes live;
  for (size_t i = 0; i < clip.size() && i < 2; ++i) {
    Record(live, 0, MediaFrame(clip[i].key ? kFrameH264I : kFrameH264P, static_cast<uint32_t>(i), 1700000000, 0,
                               clip[i].payload));
  }
  // The three audio frames are 128 ms apart: 40, 168 and 296.
  Record(live, 1, MediaFrame(kFrameAudio, 1, 1700000000, 40, AdpcmPayload(0)));
  Record(live, 1, MediaFrame(kFrameAudio, 2, 1700000000, 168, Bytes(3000, 0x11)));  // over the audio limit
  Record(live, 1, MediaFrame(kFrameAudio, 3, 1700000000, 296, AdpcmPayload(5)));
  Seed("camera_p2p_media", "live", live);

  Bytes playback;
  // Only the first frame is a key frame. Seconds step up after the third frame (i / 3 gives 0, 0,
  // 0, 1), and milliseconds run 0, 340, 680, 20. Clip frames repeat in turn, and main makes sure
  // there are at least two.
  for (uint32_t i = 0; i < 4; ++i) {
    Record(playback, 2, MediaFrame(i == 0 ? kFrameH264I : kFrameH264P, 10 + i, 1700000100 + i / 3,
                                   static_cast<uint16_t>((i * 340) % 1000), clip[i % clip.size()].payload));
  }
  Record(playback, 2, MediaFrame(kFrameRecordData, 20, 1700000200, 0, Bytes(100, 0x42)));
  Seed("camera_p2p_media", "playback", playback);

  Bytes alarms;
  Bytes motion(4);
  // The motion alarm's body is the 4-byte little-endian value 2.
  qvt::PutLe32(motion.data(), 2);
  Record(alarms, 3, CameraAnswer(kCommandStartPlain, 0x6040, motion));
  Record(alarms, 3, CameraAnswer(kCommandStartPlain, 0x6041, {}));  // the doorbell
  Record(alarms, 3, CameraAnswer(kCommandStartEncrypted, 0x6040, Bytes{9, 0, 0, 0, 1, 2}));
  Record(alarms, 3, CameraAnswer(kCommandStartPlain, 0x6040, Bytes{1, 0}));  // too short for a type
  Seed("camera_p2p_media", "alarms", alarms);
}

Bytes NasMessage(int16_t code, const std::string& text, int16_t channel = 0, uint16_t param = 0) {
  NasCommandHeader header;
  header.code = code;
  header.length = static_cast<int32_t>(text.size());
  header.param = param;
  header.channel = channel;
  Bytes out(kNasCommandHeaderSize);
  WriteNasCommandHeader(header, out.data());
  Append(out, FromText(text));
  return out;
}

void WvrP2pSeeds(const std::vector<qvt::fixtures::EncodedFrame>& clip) {
  // Channel bytes: 0 answers, 1 video, 2 audio, 3 playback, 4 alarms.
  peers::SimWvrOptions options;
  options.password = "secret";
  peers::SimWvrDevice wvr(options);
  CAPNasPacket packet;
  packet.SetUser("admin", "secret");
  Bytes answers;
  int taken = 0;
  // The message carries the map's wire code, not the command id. Only added messages count toward
  // the 12, so skipped entries do not use up the limit.
  for (const NasAnswerCode& pair : NasAnswerCodeMap()) {
    const NasCommandInfo* c = FindNasCommand(static_cast<int32_t>(pair.command_id));
    if (!c || c->answer == NasAnswerRule::kDrop || c->request_size != 0 || taken >= 12) continue;
    std::vector<char> request(kNasRequestCapacity);
    int length = 0;
    if (packet.BuildCommand(c->code, nullptr, 0, request.data(), request.size(), &length) != 1) continue;
    const auto text = wvr.HandleCommand(
        peers::SimWvrRequest::Parse(TargetOf(std::string_view(request.data(), static_cast<size_t>(length)))));
    if (!text) continue;
    Record(answers, 0, NasMessage(static_cast<int16_t>(pair.wire_code), *text));
    ++taken;
  }
  Record(answers, 0, NasMessage(0x1234, "var result=0;\r\n"));  // names no command
  Seed("wvr_p2p_channels", "answers", answers);

  Bytes media;
  for (size_t i = 0; i < clip.size() && i < 2; ++i) {
    Record(media, 1, MediaFrame(clip[i].key ? kFrameH264I : kFrameH264P, static_cast<uint32_t>(i), 1700000000, 0,
                                clip[i].payload));
  }
  Record(media, 2, MediaFrame(kFrameAudio, 1, 1700000000, 40, AdpcmPayload(3)));
  for (uint32_t i = 0; i < 3; ++i) {
    Record(media, 3, MediaFrame(i == 0 ? kFrameH264I : kFrameH264P, 30 + i, 1700000300, static_cast<uint16_t>(i * 400),
                                clip[i % clip.size()].payload));
  }
  Seed("wvr_p2p_channels", "media_and_playback", media);

  Bytes alarms;
  // Each body is the 4-byte little-endian type, and the channel is the type modulo 4: 2, 1, 0 and
  // 0.
  for (const uint32_t type : {2u, 9u, 64u, 20u}) {
    std::string body(4, '\0');
    qvt::PutLe32(reinterpret_cast<uint8_t*>(body.data()), type);
    Record(alarms, 4, NasMessage(0x2000, body, static_cast<int16_t>(type % 4)));
  }
  Record(alarms, 4, NasMessage(0x2000, std::string(5000, 'x')));  // over the alarm limit: read past
  Seed("wvr_p2p_channels", "alarms", alarms);
}

// ---- push server and notifications ----------------------------------------------

void PushSeeds() {
  // Each answer is a status line, the given headers, a Content-Length that matches the body, a
  // blank line and the body.
  auto answer = [](const std::string& status, const std::string& headers, const std::string& body) {
    return FromText("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
  };
  const std::string json = "application/json;charset=UTF-8";
  Seed("push_answer", "on", answer("200 OK", "Content-Type: " + json + "\r\n", R"({"resultStatus":true,"resultData":true})"));
  Seed("push_answer", "off_as_number",
       answer("200 OK", "Content-Type: " + json + "\r\n", R"({"resultStatus":1,"resultData":0,"msg":"ok"})"));
  Seed("push_answer", "refused",
       answer("200 OK", "", R"({"resultStatus":false,"resultData":true,"resultMsg":"no such phone"})"));
  Seed("push_answer", "not_found", answer("404 Not Found", "", "<html>not found</html>"));
  Seed("push_answer", "chunked",
       FromText("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"resultStatus\":\r\n"
                "15\r\ntrue,\"resultData\":true\r\n1\r\n}\r\n0\r\n\r\n"));
  Seed("push_answer", "too_long", answer("200 OK", "", std::string(5000, ' ') + "{}"));
  Seed("push_answer", "closed_without_length", FromText("HTTP/1.0 200 OK\r\n\r\n{\"resultStatus\":true,\"resultData\":false}"));

  Seed("push_payload", "camera_alarm",
       FromText(R"({"aps":{"alert":"Motion","sound":"alarm.caf","deviceid":"TSTA-000001-QVTDA"},)"
                R"("alarmtime":1777620600,"alarmtype":32})"));
  Seed("push_payload", "doorbell_event",
       FromText(R"({"aps":{"alert":"Ring","badge":1},"msg":{"terminalNo":"TSTA-000004-QVTDE","warnType":0,)"
                R"("sendtimes":1777620600000}})"));
  Seed("push_payload", "numbers_as_floats_and_texts",
       FromText(R"({"aps":{"deviceid":"TSTA-000001-QVTDA"},"alarmtime":1.7776206e9,"alarmtype":"32",)"
                R"("msg":{"terminalNo":"x","warnType":-1.5,"sendtimes":9.3e18}})"));
}

// ---- files the app keeps and reads -------------------------------------------------

void FileSeeds(const fs::path& scratch) {
  const fs::path keychain_file = scratch / "keychain.json";
  {
    qvt::Keychain keychain(keychain_file);
    keychain.SetPassword("com.example.qvt", "deviceId", "0123456789abcdef0123456789abcdef");
    keychain.SetPassword("com.example.other", "token", "a \"quoted\" \u00e9 secret");
  }
  Seed("keychain", "written", *qvt::ReadFile(keychain_file));
  // Here the first service's value is a text and "n" is a number, so keychain_fuzz's own reading
  // keeps only "t" under "other".
  Seed("keychain", "not_objects", FromText(R"({"com.example.qvt":"deviceId","other":{"n":5,"t":"x"}})"));

  Seed("app_settings", "every_section",
       FromText(R"({"relay": {"servers": ["127.0.0.1", "127.0.0.2", "127.0.0.3"], "port": 20000, "lan_port": 50101,)"
                R"( "wake_port": 9100, "broadcast": "127.255.255.255"},)" "\n"
                R"( "p2p": {"probe_address": "127.0.0.1", "server_port": 32100, "lan_search_port": 32108,)"
                R"( "family_init_strings": {}, "default_init_string": "ABCDEFGHIJKLMNOP"},)" "\n"
                R"( "lan_search": {"address": "127.0.0.1", "port": 8600},)" "\n"
                R"( "push_server": {"hosts": ["127.0.0.1", "127.0.0.1"], "port": 20020, "timeout_seconds": 10},)" "\n"
                R"( "push_service": {"app_key": "000000000000000000000000"},)" "\n"
                R"( "reachability": {"hosts": ["localhost", "127.0.0.1"]}, "wifi": {},)" "\n"
                R"( "support": {"address": "support@example.org"}})"));
  Seed("app_settings", "example_with_comments",
       FromText("// a deployment's settings\n{\"relay\": {\"servers\": [\"10.0.0.5\", \"10.0.0.6\", \"10.0.0.7\"],"
                " \"broadcast\": \"192.168.1.255\"},\n /* push */ \"push_server\": {\"hosts\": "
                "[\"push-cn.example.net\", \"push.example.net\"], \"timeout_seconds\": 2.5},\n"
                " \"p2p\": {\"family_init_strings\": {\"3\": \"ABCDEFGHIJ\"}, \"server_port\": 32100},"
                " \"wifi\": {\"network_name\": \"home\"}}\n"));

  // The bundle's own table, from the source tree whatever the output folder.
  const fs::path bundle_table = fs::path(QVT_SOURCE_DIR) / "resources" / "en.lproj" / "InfoPlist.strings";
  std::ifstream in(bundle_table, std::ios::binary);
  std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing or empty table ends the program with status 1, since no strings seed could be
  // written.
  if (table.empty()) {
    fprintf(stderr, "fuzz_make_seeds: no strings table at %s\n", bundle_table.c_str());
    exit(1);
  }
  std::string head;
  // The first 40 lines are taken, each with its newline. A last line without one is taken to the
  // end, and at then jumps to the end.
  for (size_t at = 0, lines = 0; at < table.size() && lines < 40; ++lines) {
    const size_t end = table.find('\n', at);
    head += table.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    at = end == std::string::npos ? table.size() : end + 1;
  }
  Seed("strings_table", "bundle_texts", FromText(head));
  const std::string escapes =
      "// escapes and forms\n\"plain\" = \"a \\\"quoted\\\" text\\n\\ttab\";\nbare_word = \"\\U00e9\\u00E8 "
      "\\uD83D\\uDE00 \\101\";\n\"same\";\n/* a block\n comment */ \"k2\"=\"v2\";";
  Seed("strings_table", "escapes", FromText(escapes));
  Bytes wide{0xFF, 0xFE};
  // The BOM FF FE comes first, then each byte of the text as compiled becomes one 16-bit
  // little-endian unit with a zero high byte.
  for (const char c : std::string("\"key\" = \"value \u00e9\";\n")) {
    wide.push_back(static_cast<uint8_t>(c));
    wide.push_back(0);
  }
  Seed("strings_table", "utf16", wide);
}

// ---- pictures and audio --------------------------------------------------------------

// A JPEG of a gradient from libjpeg-turbo with the given chroma subsampling.
Bytes Jpeg(int width, int height, int subsampling, int flags = 0) {
  // Three bytes per pixel, filled by a fixed formula so each run gives the same picture. Quality
  // is 80, and the output buffer is allocated by libjpeg-turbo and freed with tjFree after being
  // copied.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 13) ^ (i / 7));
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, rgb.data(), width, width * 3, height, TJPF_RGB, &out, &size, subsampling, 80, flags);
  Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

Bytes WithLength(const Bytes& bytes) {
  // A 2-byte length, low byte first; only the low 16 bits of the size are written.
  Bytes out{static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8)};
  Append(out, bytes);
  return out;
}

void PictureAndAudioSeeds() {
  Seed("jpeg", "420", Jpeg(32, 24, TJSAMP_420));
  Seed("jpeg", "444_progressive", Jpeg(17, 9, TJSAMP_444, TJFLAG_PROGRESSIVE));
  Seed("jpeg", "gray", Jpeg(16, 16, TJSAMP_GRAY));
  Bytes cut = Jpeg(64, 48, TJSAMP_422);
  // Keeps two thirds of the bytes, losing the end of the scan and the end-of-image marker.
  cut.resize(cut.size() * 2 / 3);
  Seed("jpeg", "cut_short", cut);

  Bytes mjpeg;
  Append(mjpeg, WithLength(Jpeg(32, 24, TJSAMP_422)));
  Append(mjpeg, WithLength(Jpeg(33, 17, TJSAMP_420)));
  Seed("mjpeg", "two_pictures", mjpeg);
  Seed("mjpeg", "444", WithLength(Jpeg(24, 16, TJSAMP_444)));

  Bytes audio;
  Append(audio, WithLength(Frame(kFrameAudio, 1, AdpcmPayload(0))));
  Append(audio, WithLength(Frame(kFrameAudio, 2, AdpcmPayload(17))));
  // 256 bytes against the 512 an encoded block fills.
  Append(audio, WithLength(Frame(kFrameAudio, 3, Bytes(256, 0x77))));  // not a device frame's size
  Seed("adpcm", "frames", audio);
  Bytes loud(512);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2) ? 0x77 : 0xFF;
  Seed("adpcm", "loudest_steps", WithLength(Frame(kFrameAudio, 4, loud)));
}
}  // namespace

// Makes a scratch folder in /tmp for the seeds that need real files, encodes a 64×48 clip of three
// frames with a key frame every two, writes every group of seeds, then removes the scratch folder.
// Any missing piece ends the program with status 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_make_seeds <tools/fuzz folder>\n");
    return 2;
  }
  g_root = argv[1];
  // mkdtemp rewrites the X's in place, so the name must be a writable array.
  char scratch_name[] = "/tmp/qvt-seeds-XXXXXX";
  if (!mkdtemp(scratch_name)) return 1;
  const fs::path scratch = scratch_name;

  qvt::fixtures::H264ClipOptions options;
  options.width = 64;
  options.height = 48;
  options.frames = 3;
  options.gop = 2;
  const auto clip = qvt::fixtures::EncodeH264Clip(options);
  // Later steps read clip[0] and clip[1], and take frames modulo the clip size, so fewer than two
  // frames stop the run before anything is written.
  if (clip.size() < 2) {
    fprintf(stderr, "fuzz_make_seeds: libx264 is missing\n");
    return 1;
  }

  P2pSeeds();
  HttpSeeds();
  FrameSeeds(clip);
  CameraSeeds();
  WvrSeeds();
  RelaySeeds();
  SearchSeeds();
  H264Seeds(clip);
  UserDefaultsSeeds(scratch);
  StoreSeeds(scratch);
  // The camera seeds get a 32×24 4:2:0 JPEG as the snapshot answer's body.
  CameraP2pCommandSeeds(Jpeg(32, 24, TJSAMP_420));
  CameraP2pMediaSeeds(clip);
  WvrP2pSeeds(clip);
  PushSeeds();
  FileSeeds(scratch);
  PictureAndAudioSeeds();
  // Only the scratch folder goes; the seeds under the given folder stay.
  fs::remove_all(scratch);
  printf("fuzz_make_seeds: %d seeds written under %s\n", g_written, g_root.c_str());
  return 0;
}
