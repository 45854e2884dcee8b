// The P2P library's flat interface. Every call works on the process-wide
// engine (P2PDefaultEngine in p2p/engine.h); results are P2PResult values.
#pragma once

#include <cstdint>

#include "p2p/types.h"

// 0x02020400; needs no start.
uint32_t P2P_GetAPIVersion();
// Starts the library with an init string (the rendezvous servers). 0, -2
// when already started (the first start wins, nothing changes), -5 for null.
int P2P_Initialize(const char* initString);
// Closes every session, waiting for unsent data, and stops. 0 or -1.
int P2P_DeInitialize();
int P2P_Check(int handle, P2PSessionInfo* info);
int P2P_Close(int handle);
// Aborts every connect in progress, those of other devices included.
int P2P_Connect_Break();
int P2P_NetworkDetect(P2PNetInfo* info, int port);
// Connects to a device by DID text (or by the dotted IPv4 address of a
// device on the LAN) with the library's servers; blocks up to about 14 s.
// The session handle, or a P2PResult; flags kP2PConnectStatusOnly only asks
// whether the device is online (0, -3, -4, -6, -8) and opens nothing.
int P2P_Connect(const char* did, P2PConnectFlags flags, int port);
// The same with the servers of another init string; no addresses.
int P2P_ConnectByServer(const char* did, P2PConnectFlags flags, int port, const char* initString);
// Queues size bytes (1 to 2 MiB) on channel 0..7 of a session and returns
// at once: size, or a P2PResult.
int P2P_Write(int handle, int channel, const void* data, int size);
// Reads exactly *size bytes of channel 0..7 unless timeoutMs runs out first
// (-3); *size tells how many were delivered either way. After the peer's
// close, what arrived before it is read first and then -12 comes.
int P2P_Read(int handle, int channel, void* buffer, int* size, uint32_t timeoutMs);
// Bytes of the channel written but not yet acknowledged, and received but
// not yet read; either pointer may be null.
int P2P_Check_Buffer(int handle, int channel, uint32_t* writeSize, uint32_t* readSize);
// didOut must hold kP2PDidTextSize bytes.
int P2P_QueryDID(const char* ipText, char* didOut);
