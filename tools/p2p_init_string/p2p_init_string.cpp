// Makes and reads P2P init strings, so a deployment can write its own:
//   p2p_init_string scramble "127.0.0.1,127.0.0.2,127.0.0.3,"
//   p2p_init_string descramble <init string>
//   p2p_init_string default
#include <cstdio>
#include <cstring>
#include <string>

#include "p2p/init_string.h"

namespace {

// Prints the three accepted forms to standard error and returns 2, the exit status for any command
// line that matches none of them.
int Usage() {
  fprintf(stderr,
          "usage: p2p_init_string scramble <server list ending in ','>\n"
          "       p2p_init_string descramble <init string>\n"
          "       p2p_init_string default\n");
  return 2;
}

// Lists each server name the library reads from the init string on standard error, numbered from
// 1, and notes when fewer than kP2PServerCount were found; standard output keeps only the main
// result.
void PrintServers(const char* init_string) {
  P2PServerNames names;
  const int n = p2p_init_string_servers(init_string, &names);
  for (int i = 0; i < n; ++i) fprintf(stderr, "server %d: %s\n", i + 1, names.names[i]);
  if (n < kP2PServerCount) fprintf(stderr, "note: %d of %d servers named\n", n, kP2PServerCount);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "scramble") == 0) {
    std::string init_string;
    std::string error;
    // On failure the library's own error text is printed and the exit status is 1.
    if (!p2p_make_init_string(argv[2], &init_string, &error)) {
      fprintf(stderr, "p2p_init_string: %s\n", error.c_str());
      return 1;
    }
    printf("%s\n", init_string.c_str());
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "descramble") == 0) {
    const std::string text = argv[2];
    // The length is checked before the letters, so an over-long string gets its own message.
    if (text.size() > kP2PInitStringMaxLength) {
      fprintf(stderr, "p2p_init_string: longer than the %zu characters the library keeps\n",
              kP2PInitStringMaxLength);
      return 1;
    }
    // Both checks run before the library sees the text; for example "ABC" fails on its odd length
    // and "ABQQ" on the letter Q.
    if (text.find_first_not_of("ABCDEFGHIJKLMNOP") != std::string::npos || text.size() % 2 != 0) {
      fprintf(stderr, "p2p_init_string: an init string is an even number of letters A to P\n");
      return 1;
    }
    // The decoded text goes to standard output and the server names follow on standard error.
    printf("%s\n", p2p_read_init_string(text).c_str());
    PrintServers(text.c_str());
    return 0;
  }
  // Takes no further argument; an extra word falls through to Usage.
  if (argc == 2 && strcmp(argv[1], "default") == 0) {
    printf("%s\n", kP2PDefaultInitString);
    PrintServers(kP2PDefaultInitString);
    return 0;
  }
  return Usage();
}
