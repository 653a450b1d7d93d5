/*
 * Keeps a shared lookup on a widget as a named child object and finds it again by climbing the
 * parent chain, so the nearest scope wins. Qt parentage ties the holder's life to its widget, and
 * attach must run before a descendant asks.
 */
#include "lookup_scope.h"

#include "approval_lookup.h"

#include "sync/errors.h"

#include <QWidget>

namespace kuvra::approvals {
namespace {

// The holder class declares no Q_OBJECT, so this name is what singles it out in findChild.
const QString holderName = QStringLiteral("kuvraLookupScope");

class LookupHolder final : public QObject {
public:
    LookupHolder(QWidget *owner, std::shared_ptr<const ApprovalLookup> l)
        : QObject(owner), lookup(std::move(l))
    {
        setObjectName(holderName);
    }
    std::shared_ptr<const ApprovalLookup> lookup;
};

LookupHolder *holderOn(const QWidget *widget)
{
    // A recursive search could return the holder of a widget further down.
    return widget->findChild<LookupHolder *>(holderName, Qt::FindDirectChildrenOnly);
}

} // namespace

void LookupScope::attach(QWidget *widget, std::shared_ptr<const ApprovalLookup> lookup)
{
    if (auto *existing = holderOn(widget))
        existing->lookup = std::move(lookup);
    else
        new LookupHolder(widget, std::move(lookup));
}

std::shared_ptr<const ApprovalLookup> LookupScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *holder = holderOn(w))
            return holder->lookup;
    }
    throw StateError("No LookupScope above this widget");
}

} // namespace kuvra::approvals
