#pragma once

#include "shell_proxy.h"

#include <http_parser.h>
#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTcpSocket;

namespace kuvra {

// One HTTP connection: parses requests one at a time and answers each before reading the next.
// The proxy owns it. Its socket reads ahead at most readBufferBytes; a connection that is done,
// whether answered with "connection: close", refused or unparsable, is closed, and one that
// keeps the proxy waiting (headers that do not come, an idle keep-alive) is dropped. A console
// request is carried to the Head by the proxy's carrier; "/head/api/changes" is answered with an
// event stream of the proxy's change notices.
class ShellProxy::Connection : public QObject {
public:
    Connection(ShellProxy *proxy, QTcpSocket *socket);
    ~Connection() override;

    // Closes at once, whatever is still unread or unwritten.
    void drop();
    qint64 held() const;
    void endStream();

private:
    // What the connection waits for from the client, under a deadline.
    enum class Wait { none, headers, body, idle };

    void waitFor(Wait wait);
    void timedOut();
    // No more requests: the answer written so far goes out, then the socket closes.
    void endConnection();

    // Reading requests.
    static const http_parser_settings &settings();
    static Connection *self(http_parser *parser) { return static_cast<Connection *>(parser->data); }
    void gone();
    void process();
    int messageBegin();
    int headerField(const char *at, size_t n);
    int headerValue(const char *at, size_t n);
    QStringList valuesOf(const QString &name) const;
    int headersComplete();
    int bodyPart(const char *at, size_t n);
    int messageComplete();
    // Ends one exchange: either the connection reads on, or it is closed once written.
    void finish(bool readOn);

    // Answering them.
    void writeHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers, std::optional<qint64> length,
                   bool closing);
    bool bodyAllowed(int status) const { return method_ != u"HEAD" && status != 204 && status != 304; }
    void plain(int status, const QString &text, bool closing);
    void answer(const ConsoleResponse &response);
    void refused(const CallFailed &failure);
    QCoro::Task<void> forward();

    // The event stream of change notices.
    void sendEvent(const char *name, const nlohmann::json &value);
    void schedulePing();
    QCoro::Task<void> runStream();

    QPointer<ShellProxy> proxy_;
    QTcpSocket *socket_;
    http_parser parser_{};
    QByteArray input_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QString method_;
    QByteArray url_;
    QString path_;
    QString query_;
    RawHeaders headers_;
    QByteArray field_;
    bool inValue_ = false;
    QByteArray body_;
    bool tooLarge_ = false;
    std::optional<QPair<int, QString>> refusal_;
    bool early_ = false;
    bool stream_ = false;
    bool keepAlive_ = true;
    bool headersSent_ = false;

    bool busy_ = false;
    bool finished_ = false;
    bool closing_ = false;
    Wait wait_ = Wait::none;
    std::unique_ptr<ScheduledTimer> deadline_;
    bool streaming_ = false;
    bool streamEnded_ = false;
    std::shared_ptr<Broadcast<QSet<QString>>::Listener> listener_;
    std::unique_ptr<ScheduledTimer> ping_;
};

} // namespace kuvra
