#pragma once

#include "pos/domain/cashier.h"
#include "pos/ports/pos_ports.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra {

class AppButton;
class PinPad;
class PosSessionController;
class ProviderContainer;

// Where a cashier signs in: loads the terminal's cashiers, lets the cashier pick their name when
// there are several, takes the PIN on the pad and signs in through the session. The host's gate
// actions follow whatever the card shows. It never navigates: a signed-in session makes the
// router's guard move on.
class CashierPinPage final : public QWidget {
    Q_OBJECT
public:
    explicit CashierPinPage(ProviderContainer &container, QWidget *parent = nullptr);
    ~CashierPinPage() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Body { rosterError, loading, empty, picker, pad };

    QCoro::Task<void> loadRoster();
    QCoro::Task<void> submit(QString pin);
    void choose(const Cashier &cashier);
    void changeCashier();

    Body body() const;
    // Makes the card's content again when what it shows changed, else brings the pad's inputs up
    // to date in place, so that the digits entered stay.
    void render();
    void rebuild(Body body);
    QWidget *buildBody(Body body);

    std::shared_ptr<PosRepository> repository_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosConfig> config_;
    std::shared_ptr<PosSignInGate> gate_;
    std::shared_ptr<QList<PosGateAction>> actions_;

    std::optional<QList<Cashier>> roster_;
    std::optional<QString> rosterError_;
    std::optional<Cashier> selected_;
    bool picking_ = false;
    bool busy_ = false;
    std::optional<QString> error_;
    int padGeneration_ = 0;
    quint64 loads_ = 0;
    bool loaded_ = false;

    // What the card shows now.
    std::optional<Body> shownBody_;
    int shownGeneration_ = -1;
    QString shownTitle_;
    bool shownSeveral_ = false;
    QWidget *content_;
    QWidget *header_ = nullptr;
    QWidget *body_ = nullptr;
    PinPad *pad_ = nullptr;
    QWidget *checking_ = nullptr;
    AppButton *changeCashier_ = nullptr;
};

} // namespace kuvra
