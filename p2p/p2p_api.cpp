/*
 * Forwards each flat P2P_ call, arguments unchanged, to the process-wide engine that
 * P2PDefaultEngine returns, and hands back the engine's result as is. The version query is the one
 * exception: it goes to a static member of P2PEngine and touches no engine object.
 */
#include "p2p/p2p_api.h"

#include "p2p/engine.h"

uint32_t P2P_GetAPIVersion() { return P2PEngine::GetAPIVersion(); }
int P2P_Initialize(const char* initString) { return P2PDefaultEngine().Initialize(initString); }
int P2P_DeInitialize() { return P2PDefaultEngine().DeInitialize(); }
int P2P_Check(int handle, P2PSessionInfo* info) { return P2PDefaultEngine().Check(handle, info); }
int P2P_Close(int handle) { return P2PDefaultEngine().Close(handle); }
int P2P_Connect_Break() { return P2PDefaultEngine().ConnectBreak(); }
int P2P_NetworkDetect(P2PNetInfo* info, int port) { return P2PDefaultEngine().NetworkDetect(info, port); }
int P2P_Connect(const char* did, P2PConnectFlags flags, int port) {
  return P2PDefaultEngine().Connect(did, flags, port);
}
int P2P_ConnectByServer(const char* did, P2PConnectFlags flags, int port, const char* initString) {
  return P2PDefaultEngine().ConnectByServer(did, flags, port, initString);
}
int P2P_Write(int handle, int channel, const void* data, int size) {
  return P2PDefaultEngine().Write(handle, channel, data, size);
}
int P2P_Read(int handle, int channel, void* buffer, int* size, uint32_t timeoutMs) {
  return P2PDefaultEngine().Read(handle, channel, buffer, size, timeoutMs);
}
int P2P_Check_Buffer(int handle, int channel, uint32_t* writeSize, uint32_t* readSize) {
  return P2PDefaultEngine().CheckBuffer(handle, channel, writeSize, readSize);
}
int P2P_QueryDID(const char* ipText, char* didOut) {
  // The flat call takes no buffer size, so the engine is told that didOut holds kP2PDidTextSize
  // bytes.
  return P2PDefaultEngine().QueryDID(ipText, didOut, kP2PDidTextSize);
}
