#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QWidget;

namespace kuvra {

// An extra button under the PIN pad; onPressed runs with the PIN screen as its context.
struct PosGateAction {
    QString label;
    QIcon icon;
    std::function<void(QWidget *context)> onPressed;
};

} // namespace kuvra
