// The one-pass answer reader finds keys and reads values exactly as the
// extractors of CAPPacket do, and its item tables fill records by their
// rules.
#include "sdk/common/answer_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sdk/common/cap_packet.h"

namespace {

// Random answers built from pieces full of traps: repeated keys, keys inside
// longer keys and inside values, blanks before and after "=", a blank in
// front of a key, indexes with leading zeros, empty and unterminated values.
TEST(AnswerReader, FindsWhatFindKeyFinds) {
  const std::vector<std::string> pieces = {
      "var port=80;", "var ddns_proxy_port=81;", "port=82;", "xport=83;", "var num=16;", " num=4;", "\tnum=5;",
      "result= 0;", "result=0;", "result=  7;", "ap_ssid[0] =\"a b\";", "ap_ssid[0]=\"c\";", "ap_ssid[00]=\"z\";",
      "nm[1]=\"unterminated", "\"port=9\";", "port:1;", "port;", "port =3;", "=", " ", ";", "\r\n", "name=\"x=y\";",
      "a[1][2]=3;", "a[1]=4;", "[]=5;", "_=6;", "filemd5= abcd;", "filemd5=ef;"};
  const std::vector<std::string> keys = {
      "port=", " num=", "num=", "result= ", "result=", "ap_ssid[0] =", "ap_ssid[0]=", "nm[1]=", "a[1][2]=", "a[1]=",
      "_=", "filemd5= ", "name=", "ddns_proxy_port=", "missing=", "[]=", " port="};
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string answer;
    const int n = static_cast<int>(random() % 10);
    for (int i = 0; i < n; ++i) answer += pieces[random() % pieces.size()];
    const AnswerReader text(answer.c_str());
    for (const std::string& key : keys) {
      ASSERT_EQ(text.Find(key), CAPPacket::FindKey(answer.c_str(), key.c_str())) << answer << " / " << key;
      int32_t ours = -77, theirs = -77;
      ASSERT_EQ(text.GetIntValue(key, &ours), CAPPacket::GetIntValue(answer.c_str(), key.c_str(), &theirs));
      ASSERT_EQ(ours, theirs);
      char a[8] = "same", b[8] = "same";
      ASSERT_EQ(text.GetQuotedValue(key, a, sizeof(a)), CAPPacket::GetQuotedValue(answer.c_str(), key.c_str(), b));
      ASSERT_STREQ(a, b);
    }
  }
}

struct Record {
  int32_t number;
  char text[8];
  int32_t quoted;
  uint8_t mac[6];
  int32_t elements[3];
  int32_t schedule[kAnswerScheduleWords];
};

constexpr AnswerItem kItems[] = {
    {"number=", AnswerKind::kInt, offsetof(Record, number), sizeof(int32_t)},
    {"text=", AnswerKind::kText, offsetof(Record, text), sizeof(Record::text)},
    {"quoted=", AnswerKind::kQuotedInt, offsetof(Record, quoted), sizeof(int32_t), AnswerIndex::kNone, 1, false},
    {"mac=", AnswerKind::kMac, offsetof(Record, mac), sizeof(Record::mac), AnswerIndex::kNone, 1, false},
    {"el%d=", AnswerKind::kInt, offsetof(Record, elements), sizeof(int32_t), AnswerIndex::kElement, 3, false},
    {"s_%s=", AnswerKind::kInt, offsetof(Record, schedule), sizeof(int32_t), AnswerIndex::kSchedule,
     kAnswerScheduleWords, false},
};

TEST(AnswerReader, ItemsFillTheirFieldsAndMissingRequiredOnesAreReported) {
  Record r{};
  const AnswerReader full("number=-12;text=\"a long text\";quoted=\"42\";mac=\"0a:0B:10:ff:00:01\";el0=1;el2=3;"
                        "s_sun_0=5;s_sat_2=6;");
  EXPECT_TRUE(full.Read(kItems, &r));
  EXPECT_EQ(r.number, -12);
  EXPECT_STREQ(r.text, "a long ");  // cut to the field
  EXPECT_EQ(r.quoted, 42);
  EXPECT_EQ(std::vector<uint8_t>(r.mac, r.mac + 6), (std::vector<uint8_t>{0x0a, 0x0b, 0x10, 0xff, 0x00, 0x01}));
  EXPECT_EQ(r.elements[0], 1);
  EXPECT_EQ(r.elements[1], 0);
  EXPECT_EQ(r.elements[2], 3);
  EXPECT_EQ(r.schedule[0], 5);
  EXPECT_EQ(r.schedule[20], 6);

  // An empty number counts as missing; the first missing required item
  // stops the reading unless every item is to be read.
  Record stopped{};
  const AnswerReader partial("number=;text=\"t\";quoted=\"7\";");
  EXPECT_FALSE(partial.Read(kItems, &stopped));
  EXPECT_EQ(stopped.text[0], '\0');
  Record all{};
  EXPECT_FALSE(partial.Read(kItems, &all, AnswerRead::kReadAll));
  EXPECT_STREQ(all.text, "t");
  EXPECT_EQ(all.quoted, 7);
}

TEST(AnswerReader, EntriesAndGridRowsTakeTheirIndexes) {
  struct Cell {
    int32_t a;
    int32_t b;
  };
  Cell grid[2][3] = {};
  constexpr AnswerItem kRow[] = {
      {"a[%d][%d]=", AnswerKind::kInt, offsetof(Cell, a), sizeof(int32_t), AnswerIndex::kGrid, 3, false, sizeof(Cell)},
      {"b%d=", AnswerKind::kInt, offsetof(Cell, b), sizeof(int32_t), AnswerIndex::kEntry, 1, false},
  };
  const AnswerReader text("a[0][0]=1;a[0][2]=3;a[1][1]=5;a[01][2]=9;b0=7;b1=8;");
  for (int row = 0; row < 2; ++row) text.Read(kRow, grid[row], AnswerRead::kReadAll, row);
  EXPECT_EQ(grid[0][0].a, 1);
  EXPECT_EQ(grid[0][1].a, 0);
  EXPECT_EQ(grid[0][2].a, 3);
  EXPECT_EQ(grid[1][1].a, 5);
  EXPECT_EQ(grid[1][2].a, 0);  // "01" is no index
  EXPECT_EQ(grid[0][0].b, 7);
  EXPECT_EQ(grid[1][0].b, 8);
}

}  // namespace
