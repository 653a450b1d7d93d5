#pragma once

#include <QByteArrayView>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kuvra::renewer {

// Fetches address with a plain GET over https (redirects only to https, no cookies, no cache,
// nothing about this machine in the request) and hands each piece to sink. More than limit bytes,
// a sink that returns false, an answer other than 200 or any network error end it with
// ReleaseRejected. Gives the number of bytes received. While it runs, *running is the reply, so
// an owner can abort it.
QCoro::Task<qint64> fetchOverHttps(QNetworkAccessManager &network, QUrl address, QSslConfiguration tls, qint64 limit,
                                   std::function<bool(QByteArrayView)> sink, QPointer<QNetworkReply> *running);

} // namespace kuvra::renewer
