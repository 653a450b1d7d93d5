#pragma once

#include "pos/domain/shift.h"
#include "pos/domain/terminal.h"

#include "core/providers/async_value.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kuvra {

class AppButton;
class AppField;
class PosCallout;
class PosSessionController;
class ProviderContainer;
class RupiahField;
class StyledText;
struct PosConfig;

// The forms of the open-shift screen. Each runs one operation at a time: while it waits, its
// fields and buttons are off and the button that started it spins; a failure turns them back on
// and shows its text in a danger callout, the entries kept.

// The till and the signed-in cashier, at the top of the resume and new-shift forms. The till's
// code and branch join its name once this terminal's record has loaded.
class ShiftTerminalIdentity final : public QWidget {
    Q_OBJECT
public:
    ShiftTerminalIdentity(ProviderContainer &container, QWidget *parent = nullptr);

private:
    void showTill();

    std::shared_ptr<AsyncNotifier<Terminal>> terminal_;
    std::shared_ptr<PosConfig> config_;
    QVBoxLayout *tillSlot_;
    QWidget *till_ = nullptr;
};

// A shift's figures on the tint of a tone: danger for a shift at another branch, which also
// names its branch and cashier, warning otherwise.
class ShiftSummaryBox final : public QWidget {
    Q_OBJECT
public:
    ShiftSummaryBox(const Shift &shift, bool otherBranch, const PosConfig &config, const QDateTime &now,
                    QWidget *parent = nullptr);
};

// The cashier's own shift at this branch, open still: resume it, or go on to close it.
class ResumeForm final : public QWidget {
    Q_OBJECT
public:
    ResumeForm(ProviderContainer &container, Shift shift, std::function<void()> onNewShift, QWidget *parent = nullptr);
};

// Opens a shift with the drawer's starting cash (0 when left empty) and optional notes. A
// success leaves the form busy: the router moves on to the register.
class NewShiftForm final : public QWidget {
    Q_OBJECT
public:
    NewShiftForm(ProviderContainer &container, QWidget *parent = nullptr);

    // Takes away the error of the last try (a limit of open shifts that a force close has since
    // lifted, say).
    void clearError();

private:
    QCoro::Task<void> open();
    void showState();

    std::shared_ptr<PosSessionController> session_;
    Money openingCash_ = 0;
    bool busy_ = false;
    std::optional<QString> error_;
    RupiahField *cash_;
    AppField *notes_;
    QVBoxLayout *errorSlot_;
    PosCallout *errorCallout_ = nullptr;
    AppButton *open_;
};

// Closes an open shift that is not the session's, with the counted cash (at first the expected
// cash) and notes, before a new one is opened. A same-branch shift may go back to resuming it.
class CloseExistingForm final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Shift shift;
        bool otherBranch;
        std::function<void()> onClosed;
        std::function<void()> onBack = {}; // none: no "Back"
    };

    CloseExistingForm(ProviderContainer &container, Inputs inputs, QWidget *parent = nullptr);

private:
    QCoro::Task<void> closePrevious();
    void showState();
    void showDifference();

    std::shared_ptr<PosSessionController> session_;
    Inputs inputs_;
    Money expected_;
    Money actual_;
    bool busy_ = false;
    std::optional<QString> error_;
    RupiahField *cash_;
    StyledText *difference_;
    AppField *notes_;
    QVBoxLayout *errorSlot_;
    PosCallout *errorCallout_ = nullptr;
    AppButton *back_ = nullptr;
    AppButton *close_;
};

} // namespace kuvra
