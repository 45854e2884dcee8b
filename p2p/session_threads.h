// The two threads of a connected session, a thin shell around its protocol
// (p2p/session_protocol.h): the receive thread hands every datagram from the
// peer to the protocol, polling the socket 40 ms at a time so that a stop is
// seen soon; the send thread runs the protocol's timers (a send tick every
// 10 ms, keep-alives, idle probes, the time-out). Both run on the engine's
// clock, hold P2PLock while the protocol works (its sends included) and end
// when channelStop is set. Only datagrams from the session's peer address
// count.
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

// Prepares a record for its threads, under P2PLock: the protocol starts
// afresh (empty queues, indices 0, window 0) with its datagrams going to the
// peer address, and channelStop is cleared.
void p2p_reset_channels(P2PSession& session);

// With P2PLock held: when the protocol has ended the session, sets the flag
// of its reason and channelStop, and wakes the readers.
void p2p_sync_session_end(P2PSession& session);
