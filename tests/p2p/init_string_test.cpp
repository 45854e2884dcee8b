/*
 * Tests the init-string codec and its command-line tool. A comma-ended server list is scrambled
 * into an init string, p2p_init_string_servers reads at most three names back out of one, and
 * p2p_read_init_string descrambles it to the list. Only the first 256 characters of an init string
 * count, and building refuses lists the reader could not use. The tool is run through a shell, and
 * its output and exit codes are compared with the library's results.
 */
#include "p2p/init_string.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// On failure EXPECT_TRUE records the error without stopping the test, and Make returns an empty
// string.
std::string Make(const std::string& list) {
  std::string init_string, error;
  EXPECT_TRUE(p2p_make_init_string(list, &init_string, &error)) << error;
  return init_string;
}

TEST(P2PInitString, DefaultNamesTheThreeLoopbackServers) {
  P2PServerNames names;
  ASSERT_EQ(p2p_init_string_servers(kP2PDefaultInitString, &names), 3);
  EXPECT_STREQ(names.names[0], "127.0.0.1");
  EXPECT_STREQ(names.names[1], "127.0.0.2");
  EXPECT_STREQ(names.names[2], "127.0.0.3");
  EXPECT_EQ(p2p_read_init_string(kP2PDefaultInitString), "127.0.0.1,127.0.0.2,127.0.0.3,");
}

TEST(P2PInitString, EveryCommaEndsAName) {
  P2PServerNames names;
  // Four names are listed but only the first three are kept, so c.test is the last.
  EXPECT_EQ(p2p_init_string_servers(Make("a.test,b.test,c.test,d.test,").c_str(), &names), 3);
  EXPECT_STREQ(names.names[2], "c.test");

  // Text after the last comma is no name.
  std::string init_string = Make("one,two,");
  // Each list byte becomes two letters (128 bytes make 256 below), so dropping two letters removes
  // exactly the final comma and leaves "two" unterminated.
  init_string.resize(init_string.size() - 2);  // drop the last ','
  EXPECT_EQ(p2p_init_string_servers(init_string.c_str(), &names), 1);
  EXPECT_STREQ(names.names[0], "one");
  // The unterminated name fills no slot, so the second slot stays empty.
  EXPECT_STREQ(names.names[1], "");

  EXPECT_EQ(p2p_init_string_servers("", &names), 0);
  EXPECT_EQ(p2p_init_string_servers(nullptr, &names), 0);
}

TEST(P2PInitString, OnlyTheFirst256CharactersCount) {
  // 127 letters plus a comma make 128 bytes, which scramble to exactly 256 letters, the limit.
  const std::string list = std::string(127, 'x') + ",";  // 128 bytes: 256 letters
  const std::string init_string = Make(list);
  ASSERT_EQ(init_string.size(), 256u);
  P2PServerNames names;
  // The appended "y," starts at letter 257 and is ignored, so only the long name counts.
  EXPECT_EQ(p2p_init_string_servers((init_string + Make("y,")).c_str(), &names), 1);
  EXPECT_EQ(p2p_read_init_string(init_string + "ABAB"), list);
}

TEST(P2PInitString, MakingRefusesListsThatCannotWork) {
  std::string out, error;
  for (const char* bad : {"", "127.0.0.1", "127.0.0.1,,127.0.0.2,", ",", "bad name,", "tab\there,"}) {
    EXPECT_FALSE(p2p_make_init_string(bad, &out, &error)) << bad;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.empty());
  }
  // 128 letters plus a comma make 129 bytes, or 258 letters, past the limit.
  EXPECT_FALSE(p2p_make_init_string(std::string(128, 'x') + ",", &out, &error));
}

// Runs the tool and returns its standard output, or "exit N" on failure.
std::string Tool(const std::string& args) {
  const std::string command = std::string(QVT_BINARY_DIR) + "/tools/p2p_init_string/p2p_init_string " + args +
                              " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  const int status = pclose(pipe);
  // A nonzero exit becomes "exit N", so the tests below can compare the tool's exit codes
  // directly.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(P2PInitString, ToolRoundTrips) {
  const std::string list = "rdv1.localhost,127.0.0.42,[::1],";
  // The list is single-quoted so the shell passes the brackets through unchanged.
  const std::string init_string = Tool("scramble '" + list + "'");
  ASSERT_EQ(init_string, Make(list));
  EXPECT_EQ(Tool("descramble " + init_string), list);

  EXPECT_EQ(Tool("default"), kP2PDefaultInitString);
  EXPECT_EQ(Tool(std::string("descramble ") + kP2PDefaultInitString), "127.0.0.1,127.0.0.2,127.0.0.3,");

  EXPECT_EQ(Tool("scramble 127.0.0.1"), "exit 1");  // not comma-ended
  EXPECT_EQ(Tool("descramble ABZ"), "exit 1");
  EXPECT_EQ(Tool("nonsense"), "exit 2");
}

}  // namespace
