#pragma once

#include "pos/domain/shift.h"

#include "core/providers/async_value.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra {

class ProviderContainer;
struct PosConfig;

// The form the open-shift screen shows for the signed-in cashier's open shift.
enum class OpenSessionMode { resume, closeAndNew, closeOtherBranch, newShift };

// newShift without a shift, after a close on this screen (freshStart) or for a shift that is not
// open; for an open shift of this branch resume, or closeAndNew once the cashier asked for a new
// shift (closeInstead); closeOtherBranch for an open shift of another branch.
OpenSessionMode openSessionModeFor(const std::optional<Shift> &shift, const QString &branchId, bool closeInstead,
                                   bool freshStart);

// Between PIN sign-in and the register: looks up the signed-in cashier's open shift and, by what
// it finds, lets the cashier open a new shift, resume the open one, close it to start afresh, or
// first close one still open at another branch; it also offers to force-close other cashiers'
// shifts left open on this till. It never navigates: once the session holds an open shift, the
// router's guard moves on to the register. The lookup and this till's availability are read
// afresh for each visit.
class OpenSessionPage final : public QWidget {
    Q_OBJECT
public:
    explicit OpenSessionPage(ProviderContainer &container, QWidget *parent = nullptr);
    ~OpenSessionPage() override;

    // The form shown; none while the lookup loads or after it failed.
    std::optional<OpenSessionMode> mode() const { return mode_; }

private:
    void render();
    void showLoading();
    void showFailure();
    void showMode(const std::optional<Shift> &shift);

    std::shared_ptr<ProviderContainer> container_;
    std::shared_ptr<AsyncNotifier<std::optional<Shift>>> lookup_;
    std::shared_ptr<PosConfig> config_;
    bool closeInstead_ = false;
    bool freshStart_ = false;
    std::optional<OpenSessionMode> mode_;
    QWidget *content_;
};

} // namespace kuvra
