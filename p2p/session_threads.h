// The two threads of a connected session: the receive thread polls the
// session's socket every 40 ms, answers keep-alives, probes an idle peer
// once a second and ends the session after 7 unanswered probes or on the
// peer's close; the send thread ticks every 10 ms and sends a keep-alive
// every 100 ticks. Both run on the engine's clock and end when
// channelStop is set. Only datagrams from the session's peer address count.
//
// The reliable channels (data, acknowledgements, retransmission) plug into
// the same two loops; until then data and acknowledgements only count as
// signs of life.
#pragma once

#include "p2p/session.h"

// Thread bodies; the argument is the P2PSession, whose owner joins both
// threads before it lets the record go.
void p2p_receive_thread(void* session);
void p2p_send_thread(void* session);

// Starts both threads of a session whose socket, peer and engine are set.
// 0, or -20 (kP2PSessionFailed) when a thread could not start: the session
// is then stopped again.
int p2p_start_session_threads(P2PSession& session);

// Sets channelStop, wakes the receive thread and joins both threads.
void p2p_stop_session_threads(P2PSession& session);

// Prepares a record for its threads: the channel queues empty with index
// modulus 65536 and channelStop cleared, under P2PLock.
void p2p_reset_channels(P2PSession& session);
