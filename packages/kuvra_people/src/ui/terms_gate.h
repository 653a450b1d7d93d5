#pragma once

#include "kuvra_people/kuvra_controller.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QStackedLayout;

namespace kuvra {

class TermsPage;

// Stands in front of the workspace while the Head asks for terms to be accepted: the terms
// page with the documents due, then the workspace once they are accepted. A person who
// declines may read them again or leave the company. The gate is made for one TermsToAccept
// value: a host keeps it while the controller reports an equal value (so a declined gate stays
// declined) and makes a fresh one for another. The controller comes from the scope around it.
class KuvraTermsGate final : public QWidget {
    Q_OBJECT
public:
    explicit KuvraTermsGate(TermsToAccept terms, QWidget *parent = nullptr);

    const TermsToAccept &terms() const { return terms_; }
    // Whether this gate is the one to show for terms.
    bool isFor(const TermsToAccept &terms) const { return terms_ == terms; }
    bool declined() const { return declined_; }

    // The terms page's actions; exposed so that a test can await them.
    QCoro::Task<void> accept(TermsLanguage language);
    void decline();
    void readAgain();
    void leave();

private:
    TermsPage *makeTermsPage();
    void present();

    TermsToAccept terms_;
    bool declined_ = false;
    QStackedLayout *stack_;
    QWidget *declinedView_;
    TermsPage *page_ = nullptr;
};

} // namespace kuvra
