#include "testing/peers/rendezvous/rendezvous_server.h"

#include <arpa/inet.h>

#include <cstdio>

namespace peers {

RendezvousServer::RendezvousServer(RendezvousConfig config) : config_(std::move(config)) {}

RendezvousServer::~RendezvousServer() { Stop(); }

bool RendezvousServer::Start(std::string* error) {
  if (!AllLoopback({config_.address, config_.answer_from, config_.report_address}, "rendezvous server", error)) {
    return false;
  }
  server_fd_ = loop_.Bind(
      config_.address, config_.port,
      [this](int, const uint8_t* data, size_t size, const sockaddr_in& from) { OnDatagram(data, size, from); },
      error);
  if (server_fd_ < 0) return false;
  if (config_.extra_answer_port != 0) {
    extra_fd_ = loop_.Bind(config_.address, config_.extra_answer_port, nullptr, error);
    if (extra_fd_ < 0) return false;
  }
  if (!config_.answer_from.empty()) {
    stranger_fd_ = loop_.Bind(config_.answer_from, config_.port, nullptr, error);
    if (stranger_fd_ < 0) return false;
  }
  return loop_.Start();
}

void RendezvousServer::Stop() { loop_.Stop(); }

int RendezvousServer::HellosHandled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hellos_handled_;
}

bool RendezvousServer::AwaitHellos(int n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return hellos_handled_ >= n; });
}

std::vector<ReceivedMessage> RendezvousServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void RendezvousServer::OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from) {
  PeerDatagram d;
  if (!ParsePeerDatagram(data, size, &d)) {
    fprintf(stderr, "rendezvous %s: malformed datagram from %s\n", config_.address.c_str(),
            EndpointText(from).c_str());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back({d.type, from, d.body});
  }
  if (d.type != p2pmsg::kHello) return;
  if (config_.answer_hello) AnswerHello(from);
  std::lock_guard<std::mutex> lock(mutex_);
  ++hellos_handled_;
  changed_.notify_all();
}

void RendezvousServer::AnswerHello(const sockaddr_in& from) {
  sockaddr_in seen = from;
  seen.sin_port = htons(static_cast<uint16_t>(ntohs(from.sin_port) + config_.mapped_port_offset));
  if (!config_.report_address.empty()) inet_pton(AF_INET, config_.report_address.c_str(), &seen.sin_addr);
  std::vector<uint8_t> body;
  AppendEndpoint(&body, seen);
  const std::vector<uint8_t> answer = MakePeerDatagram(p2pmsg::kHelloAnswer, body);
  if (extra_fd_ >= 0) DatagramLoop::SendTo(extra_fd_, from, answer);
  DatagramLoop::SendTo(stranger_fd_ >= 0 ? stranger_fd_ : server_fd_, from, answer);
}

std::vector<RendezvousConfig> NatTypeScenario(int nat_type) {
  std::vector<RendezvousConfig> servers(3);
  for (int k = 0; k < 3; ++k) servers[k].address = "127.0.0." + std::to_string(k + 1);
  switch (nat_type) {
    case 0:
      servers[1].answer_hello = false;
      servers[2].answer_hello = false;
      break;
    case 1:
      servers[0].extra_answer_port = static_cast<uint16_t>(kRendezvousPort + 1);
      break;
    case 3:
      servers[1].mapped_port_offset = 1;
      servers[2].mapped_port_offset = 2;
      break;
    default:
      break;
  }
  return servers;
}

}  // namespace peers
