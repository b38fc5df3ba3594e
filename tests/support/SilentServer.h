// A TCP port on the loopback that takes connections and never says a word: a server that hangs.
// The system completes each connection into the listening queue; no one reads or writes.
#pragma once

#include <cstdint>

namespace testsupport {

class SilentServer {
  public:
    // Listens on 127.0.0.1 at a free port; Port() is 0 when that failed.
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // Waits up to `milliseconds` for a connection to come in; true when one has.
    bool WaitForConnection(int milliseconds) const;

  private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace testsupport
