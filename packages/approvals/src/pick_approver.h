#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

class QWidget;

namespace kuvra::approvals {

struct ApprovalLookup;

// "Delegate to": one choice per approver of the lookup, in its order, leaving out the persons in
// leftOut. Gives the chosen approver's person, or none when the dialog is closed.
QCoro::Task<std::optional<QString>> pickApprover(
    QWidget *page, const ApprovalLookup &lookup, QSet<QString> leftOut);

} // namespace kuvra::approvals
