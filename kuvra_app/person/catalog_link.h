#pragma once

#include "sync/shared_result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace kuvra {

class CatalogRepository;
class ProviderContainer;
class ShellLink;

using PendingCatalog = SharedResult<std::shared_ptr<CatalogRepository>>;

// The catalog repository of a link, opened once and shared by every page of that link ("pos"
// calls, commands and notices through the link). again opens anew and replaces the kept one. A
// failed opening is forgotten, so the next use opens again; its failure still reaches everyone
// waiting on it. The link is held weakly: the repository never keeps its link alive.
PendingCatalog catalogOf(const std::shared_ptr<ShellLink> &link, bool again = false);

// Opens the catalog of its link and shows the child page, built in a scope whose
// catalogRepositoryProvider is that repository; a progress indicator while it opens; on failure
// "Can't reach the head. Trying again…" with "Try again", which opens again (the scope opens
// again only then).
class CatalogScope final : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<QWidget *(ProviderContainer &scope)>;

    CatalogScope(std::shared_ptr<ShellLink> link, Build child, QWidget *parent = nullptr);

    enum class State { opening, open, failed };
    State state() const { return state_; }
    QWidget *child() const { return child_; }

private:
    void open(bool again);
    QCoro::Task<void> await(PendingCatalog pending, quint64 generation);
    void present(State state);

    std::shared_ptr<ShellLink> link_;
    Build build_;
    State state_ = State::opening;
    quint64 generation_ = 0;
    QStackedLayout *stack_;
    QWidget *opening_;
    QWidget *failure_;
    QWidget *child_ = nullptr;
};

// The catalog file to import: one ".json" file chosen in the file dialog; none when cancelled.
// An unreadable file counts as cancelled and is logged.
QCoro::Task<std::optional<QByteArray>> pickCatalogFile();

} // namespace kuvra
