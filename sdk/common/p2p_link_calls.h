// The P2P library calls a device link makes, behind one interface so tests
// can put a scripted P2P layer under a link. The engine binding forwards
// each call to a P2PEngine (the process-wide one of the flat P2P_ functions
// by default).
#pragma once

#include <cstdint>

#include "p2p/types.h"

class P2PEngine;

class P2pLinkCalls {
 public:
  virtual ~P2pLinkCalls() = default;
  virtual int Connect(const char* did, P2PConnectFlags flags, int port) = 0;
  virtual int ConnectByServer(const char* did, P2PConnectFlags flags, int port,
                              const char* init_string) = 0;
  virtual int Check(int handle, P2PSessionInfo* info) = 0;
  virtual int CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size) = 0;
  virtual int Write(int handle, int channel, const void* data, int size) = 0;
  virtual int Read(int handle, int channel, void* buffer, int* size, uint32_t timeout_ms) = 0;
  virtual int Close(int handle) = 0;
  // Aborts every connect in progress in the library, other devices' too.
  virtual int ConnectBreak() = 0;
};

class P2pEngineCalls final : public P2pLinkCalls {
 public:
  explicit P2pEngineCalls(P2PEngine& engine) : engine_(engine) {}
  int Connect(const char* did, P2PConnectFlags flags, int port) override;
  int ConnectByServer(const char* did, P2PConnectFlags flags, int port, const char* init_string) override;
  int Check(int handle, P2PSessionInfo* info) override;
  int CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size) override;
  int Write(int handle, int channel, const void* data, int size) override;
  int Read(int handle, int channel, void* buffer, int* size, uint32_t timeout_ms) override;
  int Close(int handle) override;
  int ConnectBreak() override;

 private:
  P2PEngine& engine_;
};

// The process-wide P2P library (the engine behind P2P_Connect, P2P_Read ...).
P2pLinkCalls& P2pLibraryCalls();
