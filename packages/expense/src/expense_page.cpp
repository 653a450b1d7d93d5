/*
 * Shows the person's own claims between a header and a button for a new claim. A Watched loads
 * "expense.me", checks it and passes the shared result to build, which makes the rows on demand;
 * the backend's change notices are its second source. The backend and the picker are read from the
 * provider scope at each use, so the page needs its scope before it is first shown. That first
 * show also decides whether the header gets the way to everyone's claims, which opens as a page
 * with a scope of its own.
 */
#include "expense_page.h"

#include "claim_form.h"
#include "claim_texts.h"
#include "expense_admin_page.h"
#include "expense_frame.h"
#include "expense_strings.h"
#include "receipt_dialog.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "ui/section/long_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kuvra::expense {
namespace {

using Json = nlohmann::json;

} // namespace

ExpensePage::ExpensePage(QWidget *parent) : QWidget(parent)
{
    const auto &strings = expenseStrings().current();
    setObjectName(QStringLiteral("expensePage"));
    setWindowTitle(strings.claims);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Kept as a member because showEvent may add the manager's button to it later.
    header_ = new QWidget;
    auto *bar = new QHBoxLayout(header_);
    bar->setContentsMargins(16, 8, 8, 8);
    bar->addWidget(plainLabel(strings.claims, "pageTitle"), 1);
    layout->addWidget(header_);

    QPointer<ExpensePage> self(this);
    // Shared: the list's rows read the claims while they come into view.
    auto *watched = new Watched<std::shared_ptr<const Json>>(
        [self]() -> QCoro::Task<std::optional<std::shared_ptr<const Json>>> {
            if (!self)
                throw StateError("The claims page is gone");
            const auto backend = self->backend();
            auto asking = backend->call(QStringLiteral("expense.me"), Json::object());
            // Not const, so that the checked claims can be moved into the shared pointer and not
            // copied.
            Json claims = co_await asking;
            requireClaims(claims);
            co_return std::make_shared<const Json>(std::move(claims));
        },
        [self] {
            if (!self)
                throw StateError("The claims page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *, const std::shared_ptr<const Json> &claims, std::function<void()>) {
            return self->build(claims);
        },
        panelTexts);
    watched->setObjectName(QStringLiteral("claimsWatched"));
    layout->addWidget(watched, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    footer->addStretch(1);
    auto *add = new QPushButton(QStringLiteral("+ ") + strings.newClaim);
    add->setObjectName(QStringLiteral("newClaim"));
    // Without this the accessible name would come from the button's text, with the "+" in it.
    add->setAccessibleName(strings.newClaim);
    connect(add, &QPushButton::clicked, this, [self] {
        if (self)
            openClaimForm(self, self->backend(), self->picker());
    });
    footer->addWidget(add);
    layout->addLayout(footer);
}

std::shared_ptr<ExpenseBackend> ExpensePage::backend() const
{
    return ProviderScope::of(this).read(expenseBackendProvider);
}

std::shared_ptr<ReceiptPicker> ExpensePage::picker() const
{
    return ProviderScope::of(this).read(receiptPickerProvider);
}

void ExpensePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is set before the backend is asked, so the question is put once, at the first show,
    // and later shows cannot add a second button. It is asked here and not in the constructor
    // because the backend comes from the scope, which may be attached after construction.
    if (std::exchange(headed_, true) || !backend()->canManage())
        return;
    auto *manage = new QToolButton;
    manage->setObjectName(QStringLiteral("administrationAction"));
    setIcon(manage, icons::group, expenseStrings().current().admin.everyonesClaims);
    connect(manage, &QToolButton::clicked, this, &ExpensePage::openAdministration);
    header_->layout()->addWidget(manage);
}

// Makes the content for one load of claims. The row closures hold the shared pointer and not a
// reference, since they run after this method has returned. Each claim has an integer "amount" by
// then, as the load callback ran requireClaims.
QWidget *ExpensePage::build(const std::shared_ptr<const Json> &claims)
{
    const auto &strings = expenseStrings().current();
    if (claims->empty()) {
        QLabel *none = plainLabel(strings.noClaims, "noClaims");
        none->setContentsMargins(16, 8, 16, 8);
        // The same room at the bottom as below a filled list.
        return scrollingList({none}, 72);
    }
    QPointer<ExpensePage> self(this);
    // Serves both as the first line of a row and as the row's text for longList, for example "Rp
    // 5.000 · Makan". makeRow has its own copy, so moving title into longList below does not empty
    // the one makeRow calls.
    auto title = [claims](int at) {
        const Json &claim = (*claims)[std::size_t(at)];
        return rupiah(claim.at("amount").get<std::int64_t>()) + dot + shownText(valueAt(claim, "category"));
    };
    auto makeRow = [self, claims, title](int at) -> QWidget * {
        const Json &claim = (*claims)[std::size_t(at)];
        // Stays null for a claim without a receipt, and the row then gets no button.
        QToolButton *receipt = nullptr;
        if (valueAt(claim, "receipt") == true) {
            receipt = new QToolButton;
            receipt->setObjectName(QStringLiteral("receiptButton"));
            setIcon(receipt, icons::image, expenseStrings().current().receipt);
            // Copied out of the claim, so the click handler does not depend on the claims this row
            // was made from.
            const QString id = shownText(valueAt(claim, "id"));
            QObject::connect(receipt, &QToolButton::clicked, receipt, [self, id] {
                if (self)
                    openReceiptDialog(self, self->backend(), id);
            });
        }
        auto *row = new ListRow(title(at), shownText(valueAt(claim, "day")) + dot + claimStatus(claim), receipt,
                                icons::receipt);
        row->setObjectName(QStringLiteral("claimRow"));
        return row;
    };
    // Room for the button below the list.
    return longList(int(claims->size()), std::move(makeRow), std::move(title), 72);
}

// Opens everyone's claims on the same backend as this page. The child scope carries the override
// to the new page.
void ExpensePage::openAdministration()
{
    auto scope = ProviderScope::sharedOf(this)->child();
    scope->overrideWithValue(expenseBackendProvider, backend());
    auto *page = new ExpenseAdminPage;
    // Has to happen before pushPage: once shown, the page looks its backend up through this scope.
    ProviderScope::attach(page, scope);
    pushPage(this, page);
}

} // namespace kuvra::expense
