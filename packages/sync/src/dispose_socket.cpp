/*
 * Cuts a socket's signal connections before aborting it, so no connected handler hears the abort.
 */
#include "dispose_socket.h"

#include <QTcpSocket>

namespace kuvra {

void disposeSocket(QTcpSocket *socket)
{
    if (!socket)
        return;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

} // namespace kuvra
