// Connecting to a device by DID: the calling thread drives a clock of 100 ms
// ticks through a LAN search, a server-brokered hole punch (the P2P phase)
// and a relay negotiation (the relay phase), while a worker thread answers
// what arrives on the session's socket. All waits run on the engine's clock.
//
// Who may send what during a connect: server messages (hello answer,
// status, punch instruction, relay list, relay acceptance and announce
// request) count only from the session's rendezvous servers; relay answers
// (hello answer, relay port, relay ready) only from the relay servers the
// list named and the one chosen; LAN search and punch answers from anyone.
#pragma once

#include <cstdint>

#include "p2p/types.h"

class P2PEngine;

// Phase lengths and counts, in 100 ms ticks.
constexpr int kP2PConnectTickMs = 100;
constexpr int kP2PLanSearchTicks = 14;      // the tick counter starts at -14 with a LAN search
constexpr int kP2PDefaultPhaseTicks = 45;   // P2P phase with bits 1-4 clear
constexpr int kP2PRelayTicks = 80;
constexpr int kP2PShortRelayTicks = 60;
constexpr int kP2PStatusCheckBudget = 50;   // status check: 5 s of silence
constexpr int kP2PSettleMs = 110;           // after success, before the channel threads start
constexpr int kP2PWorkerPollMs = 200;
constexpr uint32_t kP2PRedetectSeconds = 86401;  // server names are re-resolved this long after a detect

// The connect of P2P_Connect and P2P_ConnectByServer after the DID text was
// cut into its parts: prepares a session slot and socket, starts the worker,
// runs the status check or the phases, and on success starts the session's
// threads. The handle, or a P2PResult.
int p2p_connect_core(P2PEngine& engine, const char* prefix, int32_t serial, const char* suffix,
                     P2PConnectFlags flags, int port, const char* init_string);

// The worker thread of one connect; the argument is the connect's state.
void p2p_connect_worker(void* connect);
