#pragma once

#include "sync/broadcast.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kuvra {

// Where links that open this app come from: the one it was started with and those that reach
// it while it runs.
class DeepLinks {
public:
    virtual ~DeepLinks() = default;

    // The link the app was started with, if any; it may fail.
    virtual QCoro::Task<std::optional<QUrl>> initialLink() = 0;
    // Links that reach the running app later, in order.
    virtual std::shared_ptr<Broadcast<QUrl>> laterLinks() = 0;
};

// The deep-link service of this process (set by the program's entry); one without links until set.
std::shared_ptr<DeepLinks> appLinks();
void setAppLinks(std::shared_ptr<DeepLinks> links);

// The join codes that reach person mode through links: the code of the link the app was started
// with, and the codes of later links. Links that carry no join code give nothing.
struct JoinLinks {
    std::optional<QString> code;
    std::shared_ptr<Broadcast<QString>> codes;

    // Reads the launch link and follows later ones for as long as codes is held. A failure to
    // read the launch link counts as no link.
    static QCoro::Task<JoinLinks> listen(std::shared_ptr<DeepLinks> links = appLinks());
};

// The relay that short codes are joined through, as this build was configured.
QUrl joinRelay();

} // namespace kuvra
