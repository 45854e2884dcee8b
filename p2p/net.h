// The socket layer under the P2P protocol: receiving datagrams with a
// time-out and checking them as P2P messages.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// Waits up to timeout_ms for one datagram and receives it into buffer
// (zeroed first). Returns the bytes received (at most length), 0 when nothing
// came in time, negative when the wait or the receive failed. The source is
// always given as an IPv4 address; an IPv6 source (NAT64) gives its last four
// bytes.
int p2p_recv_from(int socket, uint8_t* buffer, size_t length, sockaddr_in* source, int timeout_ms);

// Waits up to timeout_ms for one datagram (read into a 1440-byte buffer),
// checks it with p2p_check_datagram and copies its body into body (room
// bytes). Returns a P2PReceiveResult; type and length are set whenever a
// header was read, source whenever a datagram arrived. Rejected datagrams are
// logged with their reason.
int p2p_receive_message(int socket, sockaddr_in* source, int timeout_ms, uint8_t* type, uint16_t* length,
                        uint8_t* body, size_t room);
