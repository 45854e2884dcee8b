/*
 * Binds the NasP2pCalls interface to the real P2P library. Each override forwards its arguments
 * unchanged to the matching P2P_ function and returns that function's result.
 */
#include "sdk/wvr/nas_p2p_calls.h"

#include "p2p/p2p_api.h"

namespace {

class LibraryCalls final : public NasP2pCalls {
 public:
  // The results are passed through unchanged, so callers read the library's own handle and error
  // values.
  int Connect(const char* did, P2PConnectFlags flags, int port) override {
    return P2P_Connect(did, flags, port);
  }
  int ConnectByServer(const char* did, P2PConnectFlags flags, int port,
                      const char* init_string) override {
    return P2P_ConnectByServer(did, flags, port, init_string);
  }
  int Check(int handle, P2PSessionInfo* info) override { return P2P_Check(handle, info); }
  int CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size) override {
    return P2P_Check_Buffer(handle, channel, write_size, read_size);
  }
  int Write(int handle, int channel, const void* data, int size) override {
    return P2P_Write(handle, channel, data, size);
  }
  int Read(int handle, int channel, void* buffer, int* size, uint32_t timeout_ms) override {
    return P2P_Read(handle, channel, buffer, size, timeout_ms);
  }
  int Close(int handle) override { return P2P_Close(handle); }
  int ConnectBreak() override { return P2P_Connect_Break(); }
};

}  // namespace

// A function-local static, built on first use with thread-safe initialisation, so every caller
// shares one binding for the process lifetime.
NasP2pCalls& NasP2pLibrary() {
  static LibraryCalls calls;
  return calls;
}
