// Every test process runs in its own network namespace with only loopback
// up. These checks fail if that isolation is ever lost.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int SendTo(const char* address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &to.sin_addr);
  const char byte = 0;
  const ssize_t n = sendto(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  const int saved = errno;
  close(fd);
  errno = saved;
  return static_cast<int>(n);
}

TEST(NetworkIsolation, DatagramOutsideLoopbackCannotBeSent) {
  EXPECT_EQ(SendTo("10.0.0.1", 9), -1);
  EXPECT_EQ(errno, ENETUNREACH) << strerror(errno);
  EXPECT_EQ(SendTo("8.8.8.8", 53), -1);
}

TEST(NetworkIsolation, LoopbackWorksAndIsTheOnlyInterface) {
  EXPECT_EQ(SendTo("127.0.0.1", 9), 1);
  struct if_nameindex* names = if_nameindex();
  ASSERT_NE(names, nullptr);
  int count = 0;
  for (struct if_nameindex* i = names; i->if_index != 0; ++i) {
    EXPECT_STREQ(i->if_name, "lo");
    ++count;
  }
  if_freenameindex(names);
  EXPECT_EQ(count, 1);
}

TEST(NetworkIsolation, EachTestHasItsOwnPortSpace) {
  // Fixed ports can be bound by tests running in parallel.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(32100);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0) << strerror(errno);
  close(fd);
}

}  // namespace
