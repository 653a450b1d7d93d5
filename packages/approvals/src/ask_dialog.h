#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kuvra::approvals {

// A one-line prompt over page: title, one field labelled label that takes the focus, "Close" and
// "Send". Gives the text without surrounding white space (possibly empty) on "Send", and none on
// "Close", on dismissal or when page goes first.
QCoro::Task<std::optional<QString>> ask(QWidget *page, QString title, QString label);

} // namespace kuvra::approvals
