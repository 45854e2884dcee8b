// What typed text becomes in a record: texts cut to their field on a UTF-8
// character boundary, numbers as their leading digits clamped to 32 bits.
#include "app/kit/form_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qvt::FieldText;
using qvt::LeadingNumber;
using qvt::StoreText;

TEST(FormText, TextsAreCutOnACharacterBoundary) {
  const std::string two = "\xC3\xA9";           // é
  const std::string three = "\xE5\xAE\xB6";      // 家
  const std::string four = "\xF0\x9F\x8F\xA0";   // a house
  const struct {
    std::string in;
    size_t size;
    std::string kept;
  } cases[] = {
      {"porch", 64, "porch"},
      {std::string(63, 'a'), 64, std::string(63, 'a')},
      {std::string(64, 'a'), 64, std::string(63, 'a')},
      {std::string(62, 'a') + two, 64, std::string(62, 'a')},          // é would need bytes 63 and 64
      {std::string(61, 'a') + two, 64, std::string(61, 'a') + two},  // exactly 63 bytes
      {std::string(61, 'a') + three, 64, std::string(61, 'a')},
      {std::string(60, 'a') + four + "b", 64, std::string(60, 'a')},
      {std::string(59, 'a') + four + "b", 64, std::string(59, 'a') + four},
      {"ab\0cd", 64, "ab"},
      {"", 64, ""},
      {"x", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.size());
    char field[64];
    std::memset(field, 'Z', sizeof(field));
    EXPECT_EQ(StoreText(c.in, field, c.size), c.kept.size());
    EXPECT_EQ(FieldText(field, c.size), c.kept);
    for (size_t i = c.kept.size(); i < c.size; ++i) EXPECT_EQ(field[i], '\0') << i;
    if (c.size < sizeof(field)) {
      EXPECT_EQ(field[c.size], 'Z') << "nothing written past the field";
    }
  }
  // Seventy bytes of two-byte characters keep 31 whole ones (62 bytes).
  std::string seventy;
  for (int i = 0; i < 35; ++i) seventy += two;
  char user[64];
  EXPECT_EQ(StoreText(seventy, user), 62u);
  EXPECT_EQ(FieldText(user), seventy.substr(0, 62));
  // A field without its NUL reads no further than its end.
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(FieldText(full), "abcd");
}

TEST(FormText, NumbersAreTheirLeadingDigits) {
  const struct {
    const char* in;
    int32_t value;
  } cases[] = {
      {"12ab", 12},        {"21", 21},          {"", 0},           {"ab", 0},
      {" 8080", 8080},     {"-5x", -5},         {"+7", 7},         {"1 2", 1},
      {"2147483647", 2147483647},               {"2147483648", 2147483647},
      {"99999999999999999999", 2147483647},     {"-2147483648", -2147483647 - 1},
      {"-99999999999", -2147483647 - 1},        {"0012", 12},      {"--1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.in), c.value) << c.in;
  EXPECT_EQ(LeadingNumber("70000", 0, 65535), 65535);
  EXPECT_EQ(LeadingNumber("-1", 0, 65535), 0);
}

TEST(FormText, WordsJoinWithABlankWhereTheyWouldRunTogether) {
  EXPECT_EQ(qvt::JoinText("WiFi", "Connected"), "WiFi Connected");
  EXPECT_EQ(qvt::JoinText("WiFi", " status"), "WiFi status");
  EXPECT_EQ(qvt::JoinText("WiFi", "\xE5\xB7\xB2\xE8\xBF\x9E\xE6\x8E\xA5"), "WiFi\xE5\xB7\xB2\xE8\xBF\x9E\xE6\x8E\xA5");
  EXPECT_EQ(qvt::JoinText("WiFi", ""), "WiFi");
}

}  // namespace
