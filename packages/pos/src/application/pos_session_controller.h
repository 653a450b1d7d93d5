#pragma once

#include "pos/application/pos_session.h"
#include "pos/config/pos_config.h"
#include "pos/domain/sale.h"
#include "pos/ports/pos_repository.h"

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kuvra {

// Asked after a correct PIN with the cashier; true lets the cashier in.
using PosSignInCheck = std::function<QCoro::Task<bool>(Cashier cashier)>;

// Signs cashiers in and out and opens, resumes, refreshes and closes their shifts. The session
// starts empty and is never stored. A store failure reaches the caller unchanged and leaves the
// session as it was. changed() fires whenever the session is replaced.
class PosSessionController final : public ChangeNotifier {
    Q_OBJECT
public:
    PosSessionController(std::shared_ptr<PosRepository> repository, std::shared_ptr<const PosConfig> config,
                         QObject *parent = nullptr);

    std::shared_ptr<const PosSession> session() const { return session_; }

    // Checks the PIN with the terminal's cashiers, then asks gate (when given); an answer other
    // than yes fails with SignInDeclined. Signs the cashier in without a shift.
    QCoro::Task<void> loginWithPin(std::optional<QString> cashierId, PosSignInCheck gate, QString pin);
    // With a cashier: opens a shift on this terminal and makes it the session's.
    QCoro::Task<void> openShift(QString notes, Money openingCash);
    // The present cashier with shift, at once.
    void resumeShift(Shift shift);
    // Closes a shift that is not the session's; the session does not change.
    QCoro::Task<Shift> closeOtherShift(Shift shift, Money countedCash, QString notes);
    // Without a shift: signs out and gives none. With one: closes it, then signs out and gives the
    // closed shift; when the close fails nobody is signed out.
    QCoro::Task<std::optional<Shift>> closeShiftAndExit(Money countedCash, QString notes);
    // Reads the session's shift again. The answer is applied only while the session still holds
    // the same cashier and shift, so a late answer never lands in someone else's session.
    QCoro::Task<void> refreshShift();
    // Counts a stored sale in the session's shift when it belongs to it.
    void recordSale(const Sale &sale);
    void signOut();

private:
    void replace(PosSession session);

    std::shared_ptr<PosRepository> repository_;
    std::shared_ptr<const PosConfig> config_;
    std::shared_ptr<const PosSession> session_;
};

extern const Provider<PosSessionController> posSessionProvider;

} // namespace kuvra
