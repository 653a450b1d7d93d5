#include "expense_admin_page.h"

#include "claim_texts.h"
#include "expense_frame.h"
#include "expense_strings.h"
#include "receipt_dialog.h"

#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/section/guard.h"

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

Claims sorted(const Json &claims)
{
    Claims value;
    for (const Json &claim : claims) {
        if (!isToPay(claim)) {
            value.others.push_back(claim);
            continue;
        }
        const std::int64_t amount = claim.at("amount").get<std::int64_t>();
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

    QPointer<ExpenseAdminPage> self(this);
    auto *watched = new Watched<Claims>(
        [self]() -> QCoro::Task<std::optional<Claims>> {
            if (!self)
                throw StateError("The claims page is gone");
            const auto backend = self->backend();
            auto asking = backend->call(QStringLiteral("expense.claims"), Json::object());
            const Json claims = co_await asking;
            requireClaims(claims);
            co_return sorted(claims);
        },
        [self] {
            if (!self)
                throw StateError("The claims page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *list, const Claims &claims, std::function<void()>) -> QWidget * {
            const auto &texts = expenseStrings().current();
            QList<QWidget *> rows;
            if (claims.toPay.empty() && claims.others.empty()) {
                QLabel *none = plainLabel(texts.noClaims, "noClaims");
                none->setContentsMargins(16, 8, 16, 8);
                rows.append(none);
            }
            auto rowOf = [&](const Json &claim, bool toPay) {
                QPushButton *pay = nullptr;
                if (toPay) {
                    pay = new QPushButton(texts.admin.markAsPaid);
                    pay->setObjectName(QStringLiteral("markPaid"));
                    const Json id = valueAt(claim, "id");
                    QPointer<QWidget> context(list);
                    QObject::connect(pay, &QPushButton::clicked, pay, [self, id, context] {
                        if (self && context)
                            detach(self->markPaid(id, context), "Marking a claim paid");
                    });
                }
                const Json &name = valueAt(claim, "name");
                auto *row = new ListRow(
                    shownText(name.is_null() ? valueAt(claim, "person") : name) + dot
                        + rupiah(claim.at("amount").get<std::int64_t>()),
                    shownText(valueAt(claim, "day")) + dot + shownText(valueAt(claim, "category")) + dot
                        + claimStatus(claim),
                    pay);
                row->setObjectName(QStringLiteral("claimRow"));
                if (valueAt(claim, "receipt") == true) {
                    const QString id = shownText(valueAt(claim, "id"));
                    row->setOnTap([self, id] {
                        if (self)
                            openReceiptDialog(self, self->backend(), id);
                    });
                }
                return row;
            };
            if (!claims.toPay.empty()) {
                QLabel *summary = plainLabel(
                    texts.admin.toPay.arg(QString::number(claims.toPay.size()), rupiah(claims.sum)), "toPaySummary");
                summary->setContentsMargins(16, 12, 16, 4);
                QFont larger = summary->font();
                larger.setPointSizeF(larger.pointSizeF() * 1.3);
                summary->setFont(larger);
                rows.append(summary);
                for (const Json &claim : claims.toPay)
                    rows.append(rowOf(claim, true));
                rows.append(divider());
            }
            for (const Json &claim : claims.others)
                rows.append(rowOf(claim, false));
            return scrollingList(rows);
        },
        panelTexts);
    watched->setObjectName(QStringLiteral("claimsWatched"));
    layout->addWidget(watched, 1);
}

std::shared_ptr<ExpenseBackend> ExpenseAdminPage::backend() const
{
    return ProviderScope::of(this).read(expenseBackendProvider);
}

QCoro::Task<void> ExpenseAdminPage::markPaid(Json id, QWidget *context)
{
    QPointer<ExpenseAdminPage> self(this);
    const auto backend = this->backend();
    auto answer = std::make_shared<Json>();
    auto guarded = guard(context, [backend, id, answer]() -> QCoro::Task<void> {
        auto paying = backend->command(QStringLiteral("expense.markPaid"), Json{{"id", id}});
        *answer = co_await paying;
    });
    const bool paid = co_await guarded;
    if (!paid || !self || !self->isVisible())
        co_return;
    if (answer->is_object() && answer->contains("pending"))
        showAppSnackBar(self, expenseStrings().current().admin.waitingForOwner);
}

} // namespace kuvra::expense
