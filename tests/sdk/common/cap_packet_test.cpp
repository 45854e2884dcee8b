/*
 * Tests CAPPacket's static text extractors, its host, tail and credential setters, and its request
 * builders. The extractor table runs through RunExtractor, which starts every output at a
 * sentinel, so a case can tell "nothing written" apart from an empty result. Later tests check
 * that outputs are cut to their capacity, and that hosts or credentials that do not fit or would
 * break a header are refused. They also check that requests built through FormatRequest are
 * refused whole rather than cut or carrying line breaks. EncodeValue's percent form is checked on
 * its own and through BuildGet's output.
 */
#include "sdk/common/cap_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/sdk/common/http_tail_golden.h"

namespace {

// A case that expects kUntouched shows the extractor wrote nothing, not even an empty string.
constexpr char kUntouched[] = "untouched";

enum class Extractor { kQuoted, kSingle, kValue, kInt };

struct ExtractCase {
  const char* name;
  Extractor extractor;
  const char* answer;
  const char* key;
  // Expected return: 1 when the key was found, 0 when it is absent, empty or the call is bad.
  int result;
  const char* text;  // expected output text, or the expected number for kInt
};

// Runs one extractor on an output that starts as kUntouched (or 77).
std::pair<int, std::string> RunExtractor(Extractor e, const char* answer, const char* key, size_t cap = 64) {
  // The capacity defaults to this buffer's size, so no extractor can write past it.
  char out[64];
  strcpy(out, kUntouched);
  int result = 0;
  switch (e) {
    case Extractor::kQuoted:
      result = CAPPacket::GetQuotedValue(answer, key, out, cap);
      break;
    case Extractor::kSingle:
      result = CAPPacket::GetSingleQuotedValue(answer, key, out, cap);
      break;
    case Extractor::kValue:
      result = CAPPacket::GetValue(answer, key, out, cap);
      break;
    case Extractor::kInt: {
      // 77 is the integer sentinel; the number is returned as text so that the table compares a
      // single string column, e.g. an absent key gives "77".
      int32_t n = 77;
      result = CAPPacket::GetIntValue(answer, key, &n);
      return {result, std::to_string(n)};
    }
  }
  return {result, out};
}

// In "unsigned value keeps its bits", 3000000000 does not fit an int32_t; 3000000000 - 4294967296
// = -1294967296, the same 32 bits read as signed.
const ExtractCase kCases[] = {
    // Key boundaries: a key inside a longer key is not the field.
    {"mac after wifimac", Extractor::kQuoted,
     "var wifimac=\"AA:BB:CC:DD:EE:01\";\r\nvar mac=\"AA:BB:CC:DD:EE:02\";\r\n", "mac=", 1,
     "AA:BB:CC:DD:EE:02"},
    {"wifimac itself", Extractor::kQuoted,
     "var wifimac=\"AA:BB:CC:DD:EE:01\";\r\nvar mac=\"AA:BB:CC:DD:EE:02\";\r\n", "wifimac=", 1,
     "AA:BB:CC:DD:EE:01"},
    {"port after ddns_proxy_port", Extractor::kInt,
     "var ddns_proxy_port=8080;\r\nvar port=81;\r\n", "port=", 1, "81"},
    {"only inside a longer key", Extractor::kInt, "var ddns_proxy_port=8080;\r\n", "port=", 0,
     "77"},
    {"key at the start", Extractor::kInt, "port=81;", "port=", 1, "81"},
    {"key after ';'", Extractor::kInt, "a=1;port=82;", "port=", 1, "82"},
    {"key after '&'", Extractor::kInt, "a=1&port=83", "port=", 1, "83"},
    {"key after a quote", Extractor::kInt, "a=\"x\"port=84;", "port=", 1, "84"},
    {"key after a newline", Extractor::kInt, "a=1\nport=85;", "port=", 1, "85"},
    {"indexed key", Extractor::kInt, "var record_size0[1]=5;var record_size0[10]=6;",
     "record_size0[10]=", 1, "6"},
    // Numbers.
    {"resolution", Extractor::kInt, "var resolution=3;\r\n", "resolution=", 1, "3"},
    {"absent key", Extractor::kInt, "var resolution=3;\r\n", "vbright=", 0, "77"},
    {"last field without ';'", Extractor::kInt, "var a=1;\r\nvar tz=-28800", "tz=", 1, "-28800"},
    {"leading blanks and sign", Extractor::kInt, "v=  -12abc;", "v=", 1, "-12"},
    {"not a number", Extractor::kInt, "v=abc;", "v=", 1, "0"},
    {"empty number", Extractor::kInt, "v=;w=1;", "v=", 0, "77"},
    {"unsigned value keeps its bits", Extractor::kInt, "t=3000000000;", "t=", 1, "-1294967296"},
    // Quoted texts.
    {"empty quotes", Extractor::kQuoted, "var alias=\"\";", "alias=", 1, kUntouched},
    {"no quotes", Extractor::kQuoted, "var alias=cam;", "alias=", 1, kUntouched},
    {"no closing quote", Extractor::kQuoted, "var alias=\"cam", "alias=", 1, "cam"},
    {"quoted absent", Extractor::kQuoted, "var name=\"x\";", "alias=", 0, kUntouched},
    {"single quotes", Extractor::kSingle, "var alias='front door';", "alias=", 1, "front door"},
    {"value up to ';'", Extractor::kValue, "var a=1 2 3;var b=2;", "a=", 1, "1 2 3"},
    {"empty value", Extractor::kValue, "var a=;", "a=", 1, kUntouched},
    // A blank in the key takes any run of white space, including none.
    {"md5 key with a trailing blank", Extractor::kValue, "filemd5=   0123abcd;", "filemd5= ", 1,
     "0123abcd"},
    {"blank before '='", Extractor::kQuoted, "var ap_ssid[0] =\"home\";", "ap_ssid[0] =", 1,
     "home"},
    {"missing blank", Extractor::kQuoted, "var ap_ssid[0]=\"home\";", "ap_ssid[0] =", 0,
     kUntouched},
    // A key that begins with its own separator.
    {"count with a blank in front", Extractor::kInt, "x=1; num=3;", " num=", 1, "3"},
    {"count right after ';'", Extractor::kInt, "x=1;num=3;", " num=", 0, "77"},
    // Bad calls.
    {"null answer", Extractor::kValue, nullptr, "a=", 0, kUntouched},
    {"null key", Extractor::kValue, "a=1;", nullptr, 0, kUntouched},
    {"empty key", Extractor::kInt, "a=1;", "", 0, "77"},
};

TEST(CAPPacketExtract, Table) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Runs every case with the default capacity of 64.
    const auto [result, text] = RunExtractor(c.extractor, c.answer, c.key);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, c.text);
  }
}

TEST(CAPPacketExtract, FindKeyRespectsBoundaries) {
  // "status=0" inside record_sd_status=0 follows a '_', which is not a separator, so it is not a
  // match; the second answer has a standalone key.
  EXPECT_EQ(CAPPacket::FindKey("var record_sd_status=0;", "status=0"), nullptr);
  EXPECT_NE(CAPPacket::FindKey("var record_sd_status=1;\r\nvar status=0;", "status=0"), nullptr);
  const char ok[] = "var result=\"ok\";";
  // FindKey points just past the key: "var " is 4 characters and the key 11, so the result is ok +
  // 15, at the ';'.
  EXPECT_EQ(CAPPacket::FindKey(ok, "result=\"ok\""), ok + 15);
  const char answer[] = "x=1;result= 2;";
  // "x=1;" is 4 characters and "result= " 8, so the pointer lands on '2' at offset 12.
  EXPECT_EQ(CAPPacket::FindKey(answer, "result= "), answer + 12);
}

TEST(CAPPacketExtract, OutputsAreCutToTheirCapacity) {
  char out[8] = "same";
  // With no capacity given, 7 characters and the NUL are written, which fills out's 8 bytes.
  EXPECT_EQ(CAPPacket::GetQuotedValue("alias=\"abcdefghijkl\";", "alias=", out), 1);
  EXPECT_STREQ(out, "abcdefg");
  // A capacity of 4 leaves room for 3 characters and the NUL.
  EXPECT_EQ(CAPPacket::GetValue("a=123456789;", "a=", out, 4), 1);
  EXPECT_STREQ(out, "123");
  // No room at all: nothing written, reported as a failed call.
  EXPECT_EQ(CAPPacket::GetValue("a=1;", "a=", out, 0), 0);
  EXPECT_EQ(CAPPacket::GetValue("a=1;", "a=", nullptr, 8), 0);
  EXPECT_EQ(CAPPacket::GetIntValue("a=1;", "a=", nullptr), 0);
  // The integer extractor reads at most 255 characters.
  const std::string answer = "n=" + std::string(300, '1') + ";";
  int32_t n = 0;
  EXPECT_EQ(CAPPacket::GetIntValue(answer.c_str(), "n=", &n), 1);
  // 300 digits are read as 255, which overflows 64 bits and saturates at INT64_MAX. Its low 32
  // bits are all ones, so n is -1.
  EXPECT_EQ(n, static_cast<int32_t>(static_cast<uint32_t>(INT64_MAX)));  // saturated, low bits kept
}

TEST(CAPPacket, HttpTailHoldsHostAndPort) {
  CAPPacket packet;
  // 65536 + 81 keeps only its low 16 bits, so the tail shows port 81.
  ASSERT_EQ(packet.SetHost("127.0.0.1", 65536 + 81), 1);  // low 16 bits of the port
  const std::string expected = golden::HttpTail("127.0.0.1:81");
  EXPECT_EQ(std::string(packet.HttpTail()), expected);
  EXPECT_EQ(packet.HttpTailLength(), static_cast<int>(expected.size()));

  // The longest host and port still fit the tail.
  const std::string host(kPacketHostMax, 'h');
  ASSERT_EQ(packet.SetHost(host.c_str(), 65535), 1);
  EXPECT_EQ(packet.HttpTailLength(), static_cast<int>(expected.size() - 9 - 2 + host.size() + 5));
  EXPECT_LT(static_cast<size_t>(packet.HttpTailLength()), kHttpTailCapacity);
}

TEST(CAPPacket, RefusesHostsThatWouldBreakTheHeader) {
  CAPPacket packet;
  // A CR LF inside the host is refused, and no tail is set.
  EXPECT_EQ(packet.SetHost("127.0.0.1\r\nX-Evil: 1", 80), 0);
  EXPECT_EQ(packet.HttpTailLength(), 0);
  const std::string host(kPacketHostMax + 1, 'h');
  EXPECT_EQ(packet.SetHost(host.c_str(), 80), 0);
  EXPECT_EQ(packet.SetHost(nullptr, 80), 0);
}

TEST(CAPPacket, CredentialsKeepAllSixtyThreeCharacters) {
  CAPPacket packet;
  const std::string user(63, 'u');
  const std::string pwd(63, 'p');
  ASSERT_EQ(packet.SetUser(user.c_str(), pwd.c_str()), 1);
  EXPECT_EQ(std::string(packet.User()), user);
  EXPECT_EQ(std::string(packet.Password()), pwd);

  const std::string longer(64, 'x');
  // A 64-character password fails the whole call, and the user that was valid is cleared too.
  EXPECT_EQ(packet.SetUser(user.c_str(), longer.c_str()), 0);
  EXPECT_STREQ(packet.User(), "");
  EXPECT_STREQ(packet.Password(), "");
}

TEST(CAPPacket, CgiAndGetForms) {
  CAPPacket packet;
  packet.SetUser("admin", "pw");
  char out[128];
  // The CGI form carries no credentials, even with a user set: "get_misc.cgi?" is 13 characters,
  // which needs 14 bytes.
  EXPECT_EQ(packet.BuildCgi("get_misc.cgi", out, sizeof(out)), 1);
  EXPECT_STREQ(out, "get_misc.cgi?");
  EXPECT_EQ(packet.BuildCgi("get_misc.cgi", out, 13), 0);  // no room for the NUL
  EXPECT_EQ(packet.BuildCgi("get_misc.cgi", out, 14), 1);

  int length = 0;
  // BuildGet appends user and pwd, then loginuse and loginpas, and reports the length without the
  // NUL.
  ASSERT_EQ(packet.BuildGet("get_status.cgi", out, sizeof(out), &length), 1);
  EXPECT_STREQ(out, "GET get_status.cgi?user=admin&pwd=pw&loginuse=admin&loginpas=pw&");
  EXPECT_EQ(length, static_cast<int>(strlen(out)));
  EXPECT_EQ(packet.BuildGet("get_status.cgi", out, 20, &length), 0);

  EXPECT_EQ(packet.BuildCommand(8193, nullptr, 0, out, sizeof(out), &length), 0);
}

// A minimal derived builder to reach the shared request formatting.
class LineBuilder : public CAPPacket {
 public:
  // FormatRequest is protected, so this subclass reaches it. With value "1" and user "admin" the
  // line is 26 characters, including the trailing blank.
  int Build(const char* value, char* out, size_t capacity, int* length) {
    return FormatRequest(out, capacity, length, "GET x.cgi?v=%s&user=%s& ", value, User());
  }
};

TEST(CAPPacket, RequestsAreRefusedRatherThanCutOrInjected) {
  LineBuilder builder;
  builder.SetUser("admin", "pw");
  char out[64];
  int length = -1;
  ASSERT_EQ(builder.Build("1", out, sizeof(out), &length), 1);
  EXPECT_STREQ(out, "GET x.cgi?v=1&user=admin& ");
  EXPECT_EQ(length, 26);

  // Exactly full (26 bytes and the NUL), then one byte short.
  EXPECT_EQ(builder.Build("1", out, 27, &length), 1);
  strcpy(out, "keep");
  length = -1;
  // When the line is refused, neither out nor length changes.
  EXPECT_EQ(builder.Build("1", out, 26, &length), 0);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(length, -1);

  // CR, LF, other control characters and tab in the formatted line all refuse the request.
  for (const char* bad : {"a\r\nHost: x", "a\nb", "a\rb", "\x01", "tab\there"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(builder.Build(bad, out, sizeof(out), &length), 0);
    EXPECT_STREQ(out, "keep");
  }
  // Other characters go out as they are.
  EXPECT_EQ(builder.Build("a&b c\"", out, sizeof(out), &length), 1);
  // FormatRequest encodes nothing, so '&', a blank and a quote pass through unchanged.
  EXPECT_STREQ(out, "GET x.cgi?v=a&b c\"&user=admin& ");

  // The HTTP form appends the tail, and needs a valid one.
  builder.SetHttpFlag(1);
  // With the HTTP flag set but no host, there is no valid tail, so the request is refused.
  EXPECT_EQ(builder.Build("1", out, sizeof(out), &length), 0);
  ASSERT_EQ(builder.SetHost("127.0.0.1", 80), 1);
  char big[512];
  ASSERT_EQ(builder.Build("1", big, sizeof(big), &length), 1);
  const std::string text(big);
  EXPECT_EQ(text, std::string("GET x.cgi?v=1&user=admin& ") + builder.HttpTail());
  EXPECT_EQ(length, static_cast<int>(text.size()));
  // The tail counts against the capacity too.
  EXPECT_EQ(builder.Build("1", big, text.size(), &length), 0);
  EXPECT_EQ(builder.Build("1", big, text.size() + 1, &length), 1);
}

// The request value form: only the four characters that would cut or split
// a request change; control characters stay for the request line to refuse.
TEST(CAPPacket, RequestValues) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain-text_1.2~", "plain-text_1.2~"},
      {"a b", "a%20b"},
      {"a&b=c", "a%26b=c"},
      {"#1", "%231"},
      {"100%", "100%25"},
      {"%20", "%2520"},
      {"\"quoted\"+?/:;<>@=", "\"quoted\"+?/:;<>@="},
      {"\xE5\xAE\xB6 \xE5\xBA\xAD", "\xE5\xAE\xB6%20\xE5\xBA\xAD"},
      {"tab\there\r\n", "tab\there\r\n"},
  };
  // '%' is itself encoded, so "%20" becomes "%2520" and is not read back as a blank. Multibyte
  // UTF-8 passes through, and only its blank changes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CAPPacket::EncodeValue(c.in), c.out);
  }
  CAPPacket packet;
  // SetUser keeps the raw text for User() and Password() and the encoded form for UserValue() and
  // PasswordValue(). BuildGet uses the encoded form.
  ASSERT_EQ(packet.SetUser("ad min", "a&b#c%"), 1);
  EXPECT_STREQ(packet.User(), "ad min");
  EXPECT_STREQ(packet.UserValue(), "ad%20min");
  EXPECT_STREQ(packet.PasswordValue(), "a%26b%23c%25");
  char out[128];
  int length = 0;
  ASSERT_EQ(packet.BuildGet("get_status.cgi", out, sizeof(out), &length), 1);
  EXPECT_STREQ(out, "GET get_status.cgi?user=ad%20min&pwd=a%26b%23c%25&loginuse=ad%20min&loginpas=a%26b%23c%25&");
  // A refused SetUser also clears the encoded values.
  ASSERT_EQ(packet.SetUser("x", std::string(64, 'p').c_str()), 0);
  EXPECT_STREQ(packet.UserValue(), "");
}

}  // namespace
