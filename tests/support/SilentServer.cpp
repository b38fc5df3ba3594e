/*
 * Opens a listening loopback socket that never accepts. A failure at any step leaves the port 0,
 * while the destructor still closes whatever socket was opened.
 */
#include "tests/support/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

SilentServer::SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (socket_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address holds port 0, so the system picks a free one; getsockname then tells which.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(socket_, 4) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    if (socket_ >= 0)
        ::close(socket_);
}

bool SilentServer::WaitForConnection(int milliseconds) const {
    // A listening socket polls readable once a connection is queued. Nothing takes it off the
    // queue, so asking again does not use it up.
    pollfd waiting{socket_, POLLIN, 0};
    return socket_ >= 0 && ::poll(&waiting, 1, milliseconds) == 1;
}

}  // namespace testsupport
