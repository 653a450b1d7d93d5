/*
 * Loads everyone's claims, splits them into those to pay and the rest, and shows both as one list
 * whose rows are built on demand. The constructor hands a Watched three callbacks: the first
 * fetches, checks and sorts the claims, the second passes on the backend's change notices, and the
 * third turns the result into widgets. The rows share one constant Claims, so they can still read
 * it long after the load has ended. A row's button runs markPaid, which sends the command but
 * leaves the list as it is; a paid claim moves down when the claims are loaded again.
 */
#include "expense_admin_page.h"

#include "claim_texts.h"
#include "expense_frame.h"
#include "expense_strings.h"
#include "receipt_dialog.h"

#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/section/guard.h"
#include "ui/section/long_list.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kuvra::expense {
namespace {

using Json = nlohmann::json;

// The claims in the order the page shows them.
struct Claims {
    Json toPay = Json::array();
    Json others = Json::array();
    std::int64_t sum = 0;
};

// Splits in a single pass, so both groups keep the order the claims came in. Amounts of 5000
// (pending), 150000 and 25000 (both approved, unpaid) give one claim in others, two in toPay and a
// sum of 175000. The claims must have passed requireClaims, since the amount is read without a
// check here.
Claims sorted(const Json &claims)
{
    Claims value;
    for (const Json &claim : claims) {
        if (!isToPay(claim)) {
            value.others.push_back(claim);
            continue;
        }
        const std::int64_t amount = claim.at("amount").get<std::int64_t>();
        // A plain signed addition that overflows is undefined behaviour; the builtin reports it
        // instead. The exception leaves through the load callback, so the page shows its failure
        // panel and not a wrong sum.
        if (__builtin_add_overflow(value.sum, amount, &value.sum))
            throw TypeError("The claims to pay add up past the largest amount");
        value.toPay.push_back(claim);
    }
    return value;
}

} // namespace

ExpenseAdminPage::ExpenseAdminPage(QWidget *parent) : QWidget(parent)
{
    const auto &strings = expenseStrings().current();
    setObjectName(QStringLiteral("expenseAdminPage"));
    setWindowTitle(strings.admin.everyonesClaims);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Becomes null when the page is destroyed, so a callback that runs later can tell.
    QPointer<ExpenseAdminPage> self(this);
    // Shared: the list's rows read the claims while they come into view.
    using Shared = std::shared_ptr<const Claims>;
    auto *watched = new Watched<Shared>(
        [self]() -> QCoro::Task<std::optional<Shared>> {
            if (!self)
                throw StateError("The claims page is gone");
            // A copy of the shared pointer, held by the coroutine: the backend stays alive over
            // the co_await even if the page goes, and nothing after it touches the page.
            const auto backend = self->backend();
            auto asking = backend->call(QStringLiteral("expense.claims"), Json::object());
            const Json claims = co_await asking;
            // Must come before sorted and the row titles, which read "amount" directly.
            requireClaims(claims);
            co_return std::make_shared<const Claims>(sorted(claims));
        },
        [self] {
            if (!self)
                throw StateError("The claims page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *list, const Shared &claims, std::function<void()>) -> QWidget * {
            if (claims->toPay.empty() && claims->others.empty()) {
                QLabel *none = plainLabel(expenseStrings().current().noClaims, "noClaims");
                none->setContentsMargins(16, 8, 16, 8);
                return scrollingList({none});
            }
            // The rows: the sum of the claims to pay, those claims and a divider, then the others.
            const int toPay = int(claims->toPay.size());
            // Positions for 2 claims to pay and 2 others: 0 is the sum, 1 and 2 the claims to pay,
            // 3 the divider, 4 and 5 the others, so count is 6. With none to pay, head and tail
            // are 0 and position 0 is the first of the others.
            const int head = toPay > 0 ? 1 : 0;
            const int tail = toPay > 0 ? 1 : 0;
            const int count = head + toPay + tail + int(claims->others.size());
            QPointer<QWidget> context(list);
            // Maps a list position to its claim, or to null for the sum and the divider. The
            // pointer leads into the shared Claims, which the captured copy keeps alive.
            auto claimAt = [claims, head, toPay, tail](int at) -> const Json * {
                if (at >= head && at < head + toPay)
                    return &claims->toPay[std::size_t(at - head)];
                if (at >= head + toPay + tail)
                    return &claims->others[std::size_t(at - head - toPay - tail)];
                return nullptr;
            };
            // A claim whose name is null goes by its "person", as in "p-c4 · Rp 25.000".
            auto titleOf = [](const Json &claim) {
                const Json &name = valueAt(claim, "name");
                return shownText(name.is_null() ? valueAt(claim, "person") : name) + dot
                       + rupiah(claim.at("amount").get<std::int64_t>());
            };
            auto makeRow = [self, context, claims, claimAt, titleOf, head, toPay](int at) -> QWidget * {
                const auto &texts = expenseStrings().current();
                const Json *found = claimAt(at);
                // A position 0 without a claim is the sum: the divider, when there is one, stands
                // at 2 or later.
                if (!found && at == 0) {
                    QLabel *summary = plainLabel(
                        texts.admin.toPay.arg(QString::number(toPay), rupiah(claims->sum)), "toPaySummary");
                    summary->setContentsMargins(16, 12, 16, 4);
                    QFont larger = summary->font();
                    larger.setPointSizeF(larger.pointSizeF() * 1.3);
                    summary->setFont(larger);
                    return summary;
                }
                if (!found)
                    return divider();
                const Json &claim = *found;
                QPushButton *pay = nullptr;
                // The sum has already returned, so a position below this bound is a claim to pay.
                // With none to pay the bound is 0 and no row gets the button.
                if (at < head + toPay) {
                    pay = new QPushButton(texts.admin.markAsPaid);
                    pay->setObjectName(QStringLiteral("markPaid"));
                    const Json id = valueAt(claim, "id");
                    // The handler owns its copy of the id and checks both the page and the list,
                    // as either may be gone by the time of the click.
                    QObject::connect(pay, &QPushButton::clicked, pay, [self, id, context] {
                        if (self && context)
                            detach(self->markPaid(id, context), "Marking a claim paid");
                    });
                }
                auto *row = new ListRow(titleOf(claim),
                                        shownText(valueAt(claim, "day")) + dot + shownText(valueAt(claim, "category"))
                                            + dot + claimStatus(claim),
                                        pay);
                row->setObjectName(QStringLiteral("claimRow"));
                // Holds for the JSON value true alone; a 1 or a "true" in quotes leaves the row
                // without a tap.
                if (valueAt(claim, "receipt") == true) {
                    const QString id = shownText(valueAt(claim, "id"));
                    row->setOnTap([self, id] {
                        if (self)
                            openReceiptDialog(self, self->backend(), id);
                    });
                }
                return row;
            };
            auto text = [claimAt, titleOf](int at) {
                const Json *found = claimAt(at);
                return found ? titleOf(*found) : QString();
            };
            return longList(count, std::move(makeRow), std::move(text));
        },
        panelTexts);
    watched->setObjectName(QStringLiteral("claimsWatched"));
    layout->addWidget(watched, 1);
}

// Looked up at each call and not stored, so the page can be built first and given its scope
// afterwards, as ExpensePage::openAdministration does.
std::shared_ptr<ExpenseBackend> ExpenseAdminPage::backend() const
{
    return ProviderScope::of(this).read(expenseBackendProvider);
}

QCoro::Task<void> ExpenseAdminPage::markPaid(Json id, QWidget *context)
{
    QPointer<ExpenseAdminPage> self(this);
    const auto backend = this->backend();
    // The guarded task reports just whether it succeeded, so the command's answer comes back
    // through this shared value.
    auto answer = std::make_shared<Json>();
    auto guarded = guard(context, [backend, id, answer]() -> QCoro::Task<void> {
        auto paying = backend->command(QStringLiteral("expense.markPaid"), Json{{"id", id}});
        *answer = co_await paying;
    });
    const bool paid = co_await guarded;
    // The page may have been destroyed or left during the wait; self has to be tested before
    // isVisible is called on it.
    if (!paid || !self || !self->isVisible())
        co_return;
    // The key decides, not its value: {"pending": null} shows the message, {"ok": true} or a bare
    // 5 does not.
    if (answer->is_object() && answer->contains("pending"))
        showAppSnackBar(self, expenseStrings().current().admin.waitingForOwner);
}

} // namespace kuvra::expense
