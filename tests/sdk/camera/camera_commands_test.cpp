// The command table against the command set as the dispatcher and the
// connections must see it: which codes report a set result, which a record
// of which size, which follow-ups are requested, and that every sized
// record is refused one byte short or long.
#include "sdk/camera/camera_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "sdk/camera/camera_packet.h"

namespace {

using Rule = CameraAnswerRule;

// Collects the codes of all table entries that match pred into a set, so the comparison does not
// depend on table order.
std::set<int32_t> CodesWhere(bool (*pred)(const CameraCommandInfo&)) {
  std::set<int32_t> codes;
  for (const auto& c : CameraCommands()) {
    if (pred(c)) codes.insert(c.code);
  }
  return codes;
}

TEST(CameraCommandTable, SetResultCodes) {
  // Only entries that report under their own code count here. For example, 10035 is a set result
  // but reports as 10034, so it is left out.
  const std::set<int32_t> expected = {
      8192,  8194,  8196,  8198,  8200,  8208,  8210,  8213,  8215,  8226,
      8228,  8230,  9984,  9986,  9988,  9994,  9996,  10000, 10001, 10002,
      10004, 10005, 10006, 10011, 10013, 10014, 10016, 10017, 10019, 10020,
      10021, 10024, 10025, 10026, 10028, 10030, 10033, 10037, 10038, 10040,
      10044, 10045, 10047, 10048, 10052, 10055, 10056, 10059, 24836, 24838};
  // Guards the hand-written list against an accidental addition or loss.
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_EQ(CodesWhere([](const CameraCommandInfo& c) {
              return c.answer == Rule::kSetResult && c.report_as == c.code;
            }),
            expected);
}

TEST(CameraCommandTable, GetRecordCodesAndSizes) {
  const std::map<int32_t, int32_t> expected = {
      {8193, 332},   {8195, 384},   {8197, 272},  {8199, 332},   {8201, 524},  {8209, 56},
      {8211, 812},   {8214, 84},    {8216, 148},  {8225, 120},   {8229, 136},  {9985, 340},
      {9987, 264},   {9989, 68},    {9993, 4},    {9995, 136},   {9997, 4},    {10003, 1316},
      {10012, 36},   {10015, 3072}, {10018, 64},  {10027, 128},  {10029, 12},  {10031, 24},
      {10032, 644},  {10039, 4},    {10041, 4292}, {10042, 132}, {10043, 8},   {10046, 4},
      {10049, 448},  {10053, 4},    {10054, 4},   {10057, 28},   {24837, 64}};
  ASSERT_EQ(expected.size(), 35u);
  std::map<int32_t, int32_t> actual;
  for (const auto& c : CameraCommands()) {
    // Record entries that report as another code are skipped. For example, 9991 reports as 8212,
    // which gives it a separate check.
    if (c.answer == Rule::kRecord && c.report_as == c.code) actual[c.code] = c.answer_size;
  }
  EXPECT_EQ(actual, expected);
}

TEST(CameraCommandTable, SecondStepsAndOtherAnswers) {
  struct Expect {
    int32_t code;
    Rule rule;
    int32_t report_as;
    int32_t follow_up;
    int32_t answer_size;
  };
  // Two-step pairs follow one pattern: the first code only asks for a follow-up, and the second
  // code carries the answer under the first code's number. For example, 8212 asks for 9991, whose
  // 6532-byte record reports as 8212.
  const Expect expected[] = {
      {8194, Rule::kSetResult, 8194, 9984, 0},      {8210, Rule::kSetResult, 8210, 9984, 0},
      {9994, Rule::kSetResult, 9994, 9984, 0},      {10000, Rule::kSetResult, 10000, 9984, 0},
      {8212, Rule::kFollowUpOnly, 8212, 9991, 0},   {9991, Rule::kRecord, 8212, 0, 6532},
      {10034, Rule::kFollowUpOnly, 10034, 10035, 0}, {10035, Rule::kSetResult, 10034, 0, 0},
      {10050, Rule::kFollowUpOnly, 10050, 10051, 0}, {10051, Rule::kSetResult, 10050, 0, 0},
      {9998, Rule::kRawBytes, 9998, 0, 0},          {10023, Rule::kRawBytes, 10023, 0, 0},
      {24839, Rule::kRawBytes, 24839, 0, 0},        {10010, Rule::kFileMd5, 10010, 0, 64},
      {10022, Rule::kDeviceText, 10022, 0, 1024},   {9992, Rule::kLoginCheck, 9992, 0, 0},
      {10007, Rule::kTransferStep, 10007, 0, 0},    {20481, Rule::kTransferStep, 20481, 0, 0},
      {20482, Rule::kTransferStep, 20482, 0, 0},    {20483, Rule::kTransferStep, 20483, 0, 0},
      {10009, Rule::kUpgradeConfirm, 10009, 0, 0},  {9990, Rule::kRecordFileList, 9990, 0, 148},
      {10086, Rule::kRecordFileList, 10086, 0, 148}, {10036, Rule::kDeviceLog, 10036, 0, 0},
      {8231, Rule::kDropped, 8231, 0, 0},           {10058, Rule::kDropped, 10058, 0, 0},
      {10060, Rule::kDropped, 10060, 0, 0},         {20484, Rule::kDropped, 20484, 0, 0},
  };
  for (const auto& e : expected) {
    // SCOPED_TRACE adds the code to any failure message from this iteration.
    SCOPED_TRACE(e.code);
    const CameraCommandInfo* c = FindCameraCommand(e.code);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->answer, e.rule);
    EXPECT_EQ(c->report_as, e.report_as);
    EXPECT_EQ(c->follow_up, e.follow_up);
    EXPECT_EQ(c->answer_size, e.answer_size);
  }
  // Only the codes above ask for a follow-up.
  EXPECT_EQ(CodesWhere([](const CameraCommandInfo& c) { return c.follow_up != 0; }),
            (std::set<int32_t>{8194, 8210, 8212, 9994, 10000, 10034, 10050}));
}

TEST(CameraCommandTable, OperationsThatCarryARecord) {
  // Outside these codes, an entry with no record must be kQueryOrWrite. Every other entry with a
  // nonzero record_size, text-argument entries included, must be kWrite.
  const std::map<int32_t, CameraRequestOp> special = {
      {9990, CameraRequestOp::kSearchRecordFile}, {10036, CameraRequestOp::kSearchDeviceLog},
      {20484, CameraRequestOp::kPlayRecord},       {10010, CameraRequestOp::kGetFileMD5},
      {10007, CameraRequestOp::kTransmitFile},     {10086, CameraRequestOp::kSearchRecordPage},
      {10022, CameraRequestOp::kNone}};
  for (const auto& c : CameraCommands()) {
    SCOPED_TRACE(c.code);
    if (auto it = special.find(c.code); it != special.end()) {
      EXPECT_EQ(c.op, it->second);
    } else if (c.record_size == 0) {
      EXPECT_EQ(c.op, CameraRequestOp::kQueryOrWrite);
    } else {
      EXPECT_EQ(c.op, CameraRequestOp::kWrite);
    }
  }
  // Four codes use the short request frame, and 10022 has no frame at all.
  EXPECT_EQ(FindCameraCommand(8196)->frame, CameraRequestFrame::kShort);
  EXPECT_EQ(FindCameraCommand(8198)->frame, CameraRequestFrame::kShort);
  EXPECT_EQ(FindCameraCommand(8200)->frame, CameraRequestFrame::kShort);
  EXPECT_EQ(FindCameraCommand(10086)->frame, CameraRequestFrame::kShort);
  EXPECT_EQ(FindCameraCommand(10022)->frame, CameraRequestFrame::kNone);
  // Codes just outside the table's ranges, or in its gaps, are not found.
  EXPECT_EQ(FindCameraCommand(8191), nullptr);
  EXPECT_EQ(FindCameraCommand(10008), nullptr);
  EXPECT_EQ(FindCameraCommand(24840), nullptr);
}

// Every sized record builds at its size and nothing one byte either side or
// without a record; codes without a record ignore what they are given.
TEST(CameraCommandTable, SweepRecordLengths) {
  CAPCameraPacket packet;
  // The packet needs a user set before it builds requests. The 8192-byte zeroed buffer supplies
  // record bytes for every size tried.
  packet.SetUser("admin", "s3cret");
  std::vector<char> record(8192, 0);
  char out[kCameraRequestCapacity];
  int length = 0;
  for (const auto& c : CameraCommands()) {
    SCOPED_TRACE(c.code);
    // These two codes refuse BuildCommand here whatever record they are given.
    if (c.code == 10022 || c.code == 10086) {
      EXPECT_EQ(packet.BuildCommand(c.code, record.data(), c.record_size, out, sizeof(out), &length), 0);
      continue;
    }
    if (c.record_size > 0) {
      // A sized record builds only at its exact size and with data present. One byte short, one
      // byte long, or a null pointer all give 0.
      EXPECT_EQ(packet.BuildCommand(c.code, record.data(), c.record_size, out, sizeof(out), &length), 1);
      EXPECT_EQ(packet.BuildCommand(c.code, record.data(), c.record_size - 1, out, sizeof(out), &length), 0);
      EXPECT_EQ(packet.BuildCommand(c.code, record.data(), c.record_size + 1, out, sizeof(out), &length), 0);
      EXPECT_EQ(packet.BuildCommand(c.code, nullptr, c.record_size, out, sizeof(out), &length), 0);
    } else if (c.record_size == kCameraTextArgument) {
      // A text argument accepts an empty string but not a null pointer.
      EXPECT_EQ(packet.BuildCommand(c.code, "", 0, out, sizeof(out), &length), 1);
      EXPECT_EQ(packet.BuildCommand(c.code, nullptr, 0, out, sizeof(out), &length), 0);
    } else {
      ASSERT_EQ(packet.BuildCommand(c.code, nullptr, 0, out, sizeof(out), &length), 1);
      const std::string plain(out, static_cast<size_t>(length));
      // Codes without a record ignore the 99 bytes they are given, producing the same request as
      // with null.
      ASSERT_EQ(packet.BuildCommand(c.code, record.data(), 99, out, sizeof(out), &length), 1);
      EXPECT_EQ(std::string(out, static_cast<size_t>(length)), plain);
    }
  }
}

}  // namespace
