/*
 * Swaps two views in one stacked layout: a terms page with the documents due, and a declined view
 * with buttons to read again or to leave. The declined_ flag picks the view and present() applies
 * it, so decline() and readAgain() just set the flag and call present(). Accepting and leaving
 * both go to the controller read from the surrounding provider scope; neither changes the view
 * here.
 */
#include "kuvra_people/ui/terms_gate.h"

#include "kuvra_people/ui/page_column.h"
#include "kuvra_strings.h"

#include "terms_ui/terms_page.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"

#include "core/providers/provider_scope.h"
#include "sync/detach.h"

#include "theme/material/app_theme.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kuvra {

KuvraTermsGate::KuvraTermsGate(TermsToAccept terms, QWidget *parent) : QWidget(parent), terms_(std::move(terms))
{
    const auto &strings = kuvraStrings().current().termsGate;
    setObjectName(QStringLiteral("terms-gate"));
    stack_ = new QStackedLayout(this);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 8, 20, 24);
    layout->setSpacing(16);
    auto *text = new StyledText(strings.notAcceptedText, [](const AppTheme &theme) { return theme.textTheme.bodyLarge; });
    text->setObjectName(QStringLiteral("terms-gate-declined-text"));
    layout->addWidget(text);
    auto *again = new AppButton(strings.readAgain, [this] { readAgain(); }, AppButtonVariant::primary,
                                AppButtonSize::large);
    again->setObjectName(QStringLiteral("terms-gate-read-again"));
    again->setExpand(true);
    layout->addWidget(again);
    auto *leaving = new AppButton(strings.leave, [this] { leave(); }, AppButtonVariant::secondary,
                                  AppButtonSize::large);
    leaving->setObjectName(QStringLiteral("terms-gate-leave"));
    leaving->setExpand(true);
    layout->addWidget(leaving);
    layout->addStretch();
    declinedView_ = pageWithTitle(QStringLiteral("terms-gate"), strings.notAccepted, column);
    declinedView_->setObjectName(QStringLiteral("terms-gate-declined"));
    stack_->addWidget(declinedView_);

    // Runs last because present() needs the stack. With declined_ still false it puts a terms page
    // in front of the declined view just added.
    present();
}

TermsPage *KuvraTermsGate::makeTermsPage()
{
    const auto &strings = kuvraStrings().current().termsGate;
    // A company document among those due marks the reader as the owner and picks the intro; with
    // only other kinds due, the person's intro is used.
    const bool owner = std::any_of(terms_.documents.begin(), terms_.documents.end(),
                                   [](const TermsDocument &d) { return d.kind() == TermsKind::company; });
    std::vector<TermsDocument> documents(terms_.documents.begin(), terms_.documents.end());
    // The page's callbacks hold a guarded pointer, so one that runs after the gate is gone does
    // nothing.
    QPointer<KuvraTermsGate> self(this);
    return new TermsPage(
        owner ? strings.ownerIntro : strings.personIntro, std::move(documents), terms_.companyDocument,
        [self](TermsLanguage language) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto accepting = self->accept(language);
            co_await accepting;
        },
        [self] {
            if (self)
                self->decline();
        });
}

void KuvraTermsGate::present()
{
    if (declined_) {
        stack_->setCurrentWidget(declinedView_);
        return;
    }
    // Every reading starts on a fresh page, in the app's language.
    // The old page is not on the stack of calls here: "Read again" is on the declined view.
    delete page_;
    page_ = makeTermsPage();
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
}

QCoro::Task<void> KuvraTermsGate::accept(TermsLanguage language)
{
    QPointer<KuvraTermsGate> self(this);
    // Every exception type ends in this flag, so the page awaiting accept() sees a normal
    // completion when the request fails, and the person is told through the snack bar.
    bool failed = false;
    try {
        const std::shared_ptr<KuvraController> controller = ProviderScope::of(this).read(kuvraControllerProvider);
        auto accepting = controller->acceptTerms(language);
        co_await accepting;
    } catch (...) {
        failed = true;
    }
    // On success the controller's new terms take the person on; this gate goes with them.
    if (failed && self)
        showAppSnackBar(self, kuvraStrings().current().termsGate.notConnected);
}

void KuvraTermsGate::decline()
{
    declined_ = true;
    present();
}

void KuvraTermsGate::readAgain()
{
    declined_ = false;
    present();
}

// The lambda captures nothing and takes the controller as a parameter, because parameters live in
// the coroutine's frame while captures would die with the temporary lambda. The shared pointer
// keeps the controller alive even if the gate is deleted before the leave is done.
void KuvraTermsGate::leave()
{
    // Leaves at once, without asking again; the controller then shows the welcome page.
    detach([](std::shared_ptr<KuvraController> leaving) -> QCoro::Task<void> {
        auto left = leaving->leave();
        co_await left;
    }(ProviderScope::of(this).read(kuvraControllerProvider)), "Leaving the company");
}

} // namespace kuvra
