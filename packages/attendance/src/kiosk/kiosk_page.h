#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QVBoxLayout;

namespace kuvra {

struct KioskPerson;

// The till's attendance kiosk: the branch's people who have a kiosk PIN, who of them is at work
// today, and a punch dialog for the one tapped. Everything comes from the kiosk of the page's
// provider scope (kioskProvider, kioskSignInGateProvider), read again at every build; the page
// keeps no state of its own. It is built when first shown and after every punch.
class KioskPage final : public QWidget {
    Q_OBJECT
public:
    explicit KioskPage(QWidget *parent = nullptr);

    // Reads the roster and the day's last punches again and shows them.
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildRoster();
    QCoro::Task<void> openPunchDialog(KioskPerson person);

    QVBoxLayout *layout_;
    QWidget *content_ = nullptr;
};

} // namespace kuvra
