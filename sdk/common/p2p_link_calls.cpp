/*
 * Binds the P2pLinkCalls interface to a P2PEngine: each method forwards its arguments to the
 * engine method of the same name and returns its result unchanged, so a link sees the engine's own
 * codes.
 */
#include "sdk/common/p2p_link_calls.h"

#include "p2p/engine.h"

int P2pEngineCalls::Connect(const char* did, P2PConnectFlags flags, int port) {
  return engine_.Connect(did, flags, port);
}
int P2pEngineCalls::ConnectByServer(const char* did, P2PConnectFlags flags, int port,
                                    const char* init_string) {
  return engine_.ConnectByServer(did, flags, port, init_string);
}
int P2pEngineCalls::Check(int handle, P2PSessionInfo* info) { return engine_.Check(handle, info); }
int P2pEngineCalls::CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size) {
  return engine_.CheckBuffer(handle, channel, write_size, read_size);
}
int P2pEngineCalls::Write(int handle, int channel, const void* data, int size) {
  return engine_.Write(handle, channel, data, size);
}
int P2pEngineCalls::Read(int handle, int channel, void* buffer, int* size, uint32_t timeout_ms) {
  return engine_.Read(handle, channel, buffer, size, timeout_ms);
}
int P2pEngineCalls::Close(int handle) { return engine_.Close(handle); }
int P2pEngineCalls::ConnectBreak() { return engine_.ConnectBreak(); }

P2pLinkCalls& P2pLibraryCalls() {
  // Built once on first use, which C++11 makes thread-safe, and never deleted, so the reference
  // stays valid even during static destruction.
  static P2pEngineCalls* calls = new P2pEngineCalls(P2PDefaultEngine());
  return *calls;
}
