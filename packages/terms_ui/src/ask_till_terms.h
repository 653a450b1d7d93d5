#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kuvra {

class TillTerms;

// Asks the person at the till to accept the person document when they still must: a terms page
// over the whole of context's window (the window under it when context is in a dialog), with the company document to read. True when there is no
// person, nothing to accept, or the person accepted; false when they declined or closed the page.
// An acceptance that fails leaves the page open for the person's next choice. terms must outlive
// the question; context may go, which answers false.
QCoro::Task<bool> askTillTerms(QWidget *context, TillTerms &terms, std::optional<QString> personId,
                               std::optional<QString> intro = std::nullopt);

} // namespace kuvra
