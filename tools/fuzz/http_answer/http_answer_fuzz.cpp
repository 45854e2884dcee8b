// libFuzzer target for the HTTP answer reader of the LAN links: the input
// is a few option bytes, a receive script and the bytes the device sends.
// Up to four answers are read off one connection, into header and body
// buffers of exactly the chosen capacities, with either body form; every
// result must leave both buffers terminated within their capacity and the
// growing body sized as documented.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "sdk/common/http_client.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/http_answer/fake_tcp_socket.h"

namespace {

using qvt::fuzz::Require;

void Check(bool ok, const char* what) { Require(ok, "http answer", what); }

constexpr size_t kBodyCapacities[8] = {1, 2, 16, 64, 256, 1024, 4096, 70000};
constexpr size_t kHeaderCapacities[4] = {1, 16, 256, 8192};

}  // namespace

// Input: options, script length, script, then the stream.
//   options bit 0: growing body; bits 1-3: body capacity (or limit);
//   bits 4-5: header capacity; bits 6-7: answers read, less one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvt::fuzz::InputReader in(data, size);
  const uint8_t options = in.Byte();
  const auto steps = in.Take((in.Byte() & 15) + 1u);

  qvt::ManualClock clock;
  auto& script = qvt::fuzz::FakeSocket();
  script = {};
  script.steps = steps.data();
  script.step_count = steps.size();
  script.stream = in.Rest();
  script.size = in.Left();
  script.clock = &clock;

  const bool growing = options & 1;
  const size_t body_capacity = kBodyCapacities[(options >> 1) & 7];
  const size_t header_capacity = kHeaderCapacities[(options >> 4) & 3];
  const int answers = (options >> 6) + 1;

  CHttpClient client(&clock);
  char host[32] = "127.0.0.1";
  Check(client.Connect(host, sizeof(host), 80) == 1, "the fake connects");
  std::unique_ptr<char[]> header(new char[header_capacity]);
  std::unique_ptr<char[]> body(new char[body_capacity]);
  std::vector<char> grown;
  for (int i = 0; i < answers; ++i) {
    int n;
    if (growing) {
      n = client.ReadResponse(header.get(), header_capacity, &grown, body_capacity);
      Check(!grown.empty() && grown.back() == '\0', "a grown body ends in its terminator");
      if (n > 0) {
        Check(static_cast<size_t>(n) <= body_capacity, "a grown body stays within its limit");
        Check(grown.size() == static_cast<size_t>(n) + 1, "a grown body is its length and terminator");
      } else {
        Check(grown.size() == 1, "a failed or empty answer leaves an empty body");
      }
    } else {
      n = client.ReadResponse(header.get(), header_capacity, body.get(), body_capacity);
      if (n > 0) {
        Check(static_cast<size_t>(n) < body_capacity, "a body leaves room for its terminator");
        Check(body[n] == '\0', "a body is terminated");
      } else {
        Check(body[0] == '\0', "a failed or empty answer leaves an empty body");
      }
    }
    Check(strnlen(header.get(), header_capacity) < header_capacity, "the header is terminated");
    Check(n >= CHttpClient::kBadAnswer, "a known result");
    if (n < 0) break;  // the link closes the connection
  }
  client.Close();
  script = {};
  return 0;
}
