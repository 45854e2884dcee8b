// Runs the receive-path fuzz target (tools/fuzz/p2p_receive) on builder outputs and
// seeded mutations of them, so the target keeps compiling and its invariants
// hold in every build, sanitizer builds included.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "p2p/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Seeds builds one well-formed datagram per builder call, with edge values such as the largest DID
// number, an ack list that crosses the 16-bit wrap and a 1024-byte data body, so the mutations
// below start from messages the receive path fully parses.
std::vector<std::vector<uint8_t>> Seeds() {
  P2PWireDID did;
  p2p_make_did("ABCDEFG", 2147483647, "XYZ", &did);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(32100);
  a.sin_addr.s_addr = htonl(0x7F000001);
  const sockaddr_in relays[3] = {a, a, a};
  uint8_t payload[1024];
  // Each payload byte is i * 7 cut to 8 bits, so index 40 gives 280 & 0xFF = 24 and the content is
  // the same on every run.
  for (size_t i = 0; i < sizeof(payload); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  const uint16_t indices[5] = {65534, 65535, 0, 1, 2};
  const P2PDatagram all[] = {
      p2p_build_empty(kP2PServerHello),
      p2p_build_address_message(kP2PHelloAnswer, a),
      p2p_build_status(kP2PConnectStatus, 254),
      p2p_build_status_enciphered(3),
      p2p_build_connect_request(did, a),
      p2p_build_did_message(kP2PPunch, did),
      p2p_build_relay_list(relays, 3),
      p2p_build_relay_port(5, 40000),
      p2p_build_relay_request(did, a, 5),
      p2p_build_relay_announce_request(a, 5),
      p2p_build_relay_announce(5, did, 0),
      p2p_build_data(kP2PData, 1, 65535, payload, sizeof(payload)),
      p2p_build_data(kP2PUnackedData, 7, 3, payload, 17),
      p2p_build_ack(2, indices, 5),
  };
  std::vector<std::vector<uint8_t>> seeds;
  // Copies exactly size bytes out of each datagram, so every seed has its builder's length.
  for (const P2PDatagram& d : all) seeds.emplace_back(d.bytes, d.bytes + d.size);
  return seeds;
}

TEST(P2PWireFuzz, ReplaysBuilderOutputsAndMutations) {
  const auto seeds = Seeds();
  // The fixed seed makes every run replay the same 20000 mutations, so a failure reproduces.
  std::mt19937 random(2024);
  for (const auto& seed : seeds) {
    // Seeds must be non-empty because the flip and cut cases below take random() modulo the size.
    ASSERT_FALSE(seed.empty());
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
  }
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> d = seeds[random() % seeds.size()];
    switch (random() % 4) {
      case 0:  // flip bytes
        // k starts at 0 to 3 and the loop runs down to 0 inclusive, so one to four bytes change.
        for (int k = random() % 4; k >= 0; --k) d[random() % d.size()] ^= static_cast<uint8_t>(random());
        break;
      case 1:  // cut short
        // The new size is 0 to size - 1, so at least one byte always goes and an empty input can
        // result.
        d.resize(random() % d.size());
        break;
      case 2:  // grow, keeping the length field consistent
        d.resize(d.size() + random() % 64, static_cast<uint8_t>(random()));
        if (d.size() >= 4) {
          // Bytes 2 and 3 hold the body length big-endian, the total minus the 4-byte header: 70
          // bytes in all gives 0x00, 0x42.
          d[2] = static_cast<uint8_t>((d.size() - 4) >> 8);
          d[3] = static_cast<uint8_t>(d.size() - 4);
        }
        break;
      default:  // a body of random indices or addresses
        for (size_t k = 4; k < d.size(); ++k) d[k] = static_cast<uint8_t>(random());
        if (d.size() > 4 && (d[1] & 0xF0) == 0xD0) d[4] = 0xD1;
        break;
    }
    // The return value is not checked; this test fails only if the target itself fails or a
    // sanitizer reports.
    LLVMFuzzerTestOneInput(d.data(), d.size());
  }
}

}  // namespace
