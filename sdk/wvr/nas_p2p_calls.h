// The P2P library calls the WVR's P2P link makes, behind one interface so
// tests can put a scripted P2P layer under the link. The library binding
// forwards each call to the flat P2P_ function of the same name.
#pragma once

#include <cstdint>

#include "p2p/types.h"

class NasP2pCalls {
 public:
  virtual ~NasP2pCalls() = default;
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

// The process-wide P2P library (P2P_Connect, P2P_Read ...).
NasP2pCalls& NasP2pLibrary();
