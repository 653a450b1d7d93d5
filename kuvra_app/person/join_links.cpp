/*
 * Turns links that open the app into join codes. A replaceable process-wide source supplies the
 * launch link and later ones; listening reads the first once and leaves a detached coroutine to
 * forward the codes of the rest. Links without a code are logged and dropped.
 */
#include "person/join_links.h"

#include "sync/detach.h"
#include "sync/join_link.h"

#include <QDebug>

namespace kuvra {
namespace {

// A process started without a link and reached by none.
class NoLinks final : public DeepLinks {
public:
    QCoro::Task<std::optional<QUrl>> initialLink() override { co_return std::nullopt; }
    std::shared_ptr<Broadcast<QUrl>> laterLinks() override { return links_; }

private:
    std::shared_ptr<Broadcast<QUrl>> links_ = std::make_shared<Broadcast<QUrl>>();
};

// Returns a reference so that setAppLinks can swap the source. Listeners already started keep
// following the old one.
std::shared_ptr<DeepLinks> &installed()
{
    static std::shared_ptr<DeepLinks> links = std::make_shared<NoLinks>();
    return links;
}

std::optional<QString> codeOf(const QUrl &link)
{
    try {
        return joinCode(link);
    } catch (const std::exception &error) {
        qDebug().noquote() << "A link that carries no join code:" << error.what();
        return std::nullopt;
    }
}

// Turns later links into join codes while somebody holds the codes.
QCoro::Task<void> forward(std::shared_ptr<Broadcast<QUrl>::Listener> links, std::weak_ptr<Broadcast<QString>> codes)
{
    // Ends when the link source closes or when nobody holds the codes any more. The second is
    // noticed only as the next link arrives, because the loop sleeps until then.
    while (true) {
        auto next = links->next();
        const std::optional<QUrl> link = co_await next;
        if (!link)
            co_return;
        const std::shared_ptr<Broadcast<QString>> held = codes.lock();
        if (!held)
            co_return;
        if (const std::optional<QString> code = codeOf(*link))
            held->publish(*code);
    }
}

} // namespace

std::shared_ptr<DeepLinks> appLinks() { return installed(); }

// A null source puts the one without links back, so appLinks never returns null.
void setAppLinks(std::shared_ptr<DeepLinks> links) { installed() = links ? std::move(links) : std::make_shared<NoLinks>(); }

QCoro::Task<JoinLinks> JoinLinks::listen(std::shared_ptr<DeepLinks> links)
{
    JoinLinks found;
    found.codes = std::make_shared<Broadcast<QString>>();
    // Later links are followed from now on, so none is missed while the launch link is read.
    auto later = std::make_shared<Broadcast<QUrl>::Listener>(links->laterLinks()->listen());
    // Detached, so it outlives this call; it has only a weak pointer to the codes, and releasing
    // them is what stops it.
    detach(forward(later, found.codes), "Following join links");
    try {
        auto asking = links->initialLink();
        if (const std::optional<QUrl> link = co_await asking)
            found.code = codeOf(*link);
    } catch (const std::exception &error) {
        qDebug().noquote() << "The launch link could not be read:" << error.what();
    } catch (...) {
        qDebug().noquote() << "The launch link could not be read";
    }
    co_return found;
}

QUrl joinRelay() { return QUrl(QStringLiteral(KUVRA_JOIN_RELAY)); }

} // namespace kuvra
