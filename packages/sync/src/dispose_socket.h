#pragma once

class QTcpSocket;

namespace kuvra {

// Drops a socket at once for the peer and frees it later, so that it is safe to call from
// inside one of the socket's own signals. Null is allowed.
void disposeSocket(QTcpSocket *socket);

} // namespace kuvra
