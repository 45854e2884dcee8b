// libFuzzer target for the LAN search answer: the input is one datagram as
// the search socket receives it, copied to a block of exactly its size. An
// accepted answer's description reads as the device model reads it: every
// text within its field's width, the fields short datagrams lack as zero.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/little_endian.h"
#include "sdk/common/udp_search_socket.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "lan search", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto datagram = qvt::fuzz::ExactCopy(data, size);
  _stBcastParam answer;
  memset(&answer, 0xA5, sizeof(answer));
  const bool accepted = ParseSearchAnswer(datagram.get(), size, &answer);
  Check(accepted == (size >= 4 && qvt::Le16(data) == kSearchTag && qvt::Le16(data + 2) == kSearchAnswerDevice),
        "device answers and only they are accepted");
  if (!accepted) return 0;
  const size_t carried = size - 4 < sizeof(answer) ? size - 4 : sizeof(answer);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&answer);
  Check(memcmp(bytes, data + 4, carried) == 0, "the description is the datagram's bytes");
  for (size_t i = carried; i < sizeof(answer); ++i) Check(bytes[i] == 0, "missing fields read as zero");
  Check(RecordText(answer.ip).size() <= sizeof(answer.ip), "the address within its field");
  Check(RecordText(answer.did).size() <= sizeof(answer.did), "the DID within its field");
  Check(RecordText(answer.name).size() <= sizeof(answer.name), "the name within its field");
  return 0;
}
