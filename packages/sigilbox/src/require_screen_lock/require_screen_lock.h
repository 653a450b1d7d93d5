#pragma once

#include "sigilbox/sigilbox.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace kuvra {

// Shows child only while the device can authenticate its owner (a login password, PIN or
// biometrics), since the app holds company data and keys. It asks the key plug-in when it is
// made, each time the app returns to the foreground and when the gate's button is pressed;
// until the first answer it shows a progress indicator, and while the answer is no (or the
// plug-in fails) a gate that says what to do. Texts follow the language of the current locale.
class RequireScreenLock final : public QWidget {
    Q_OBJECT
public:
    explicit RequireScreenLock(QWidget *child, Sigilbox keys = Sigilbox::shared(), QWidget *parent = nullptr);

    // None until the first answer.
    std::optional<bool> canAuthenticate() const { return canAuthenticate_; }
    QWidget *child() const { return child_; }

private:
    void check();
    QCoro::Task<void> runCheck();
    void showState();
    QWidget *gate();

    Sigilbox keys_;
    std::optional<bool> canAuthenticate_;
    QStackedLayout *pages_;
    QWidget *waiting_;
    QWidget *gate_ = nullptr;
    QWidget *child_;
};

} // namespace kuvra
