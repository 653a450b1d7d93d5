/*
 * Shows a request with its facts and collects an approval or rejection with an optional text.
 * choose() is the one place that changes the action, and it keeps the switch, the field label and
 * the main button in step with it. The sheet closes with a QVariant: a null one for the close
 * button, a map from confirm() for a decision. showDecisionSheet() turns that map back into a
 * DecisionResult, so the keys "action" and "comments" must match in both functions.
 */
#include "decision_sheet.h"

#include "approval_lookup.h"
#include "approval_strings.h"
#include "screen_helpers.h"
#include "text_styles.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"
#include "ui/organisms/app_bottom_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantMap>

namespace kuvra::approvals {
namespace {

StyledText *text(const QString &value, const char *name, StyledText::StyleOf style)
{
    return styles::named(value, name, std::move(style));
}

} // namespace

// Any proposed action other than rejected starts as approved, so action_ holds only these two
// values.
DecisionSheet::DecisionSheet(
    PendingDecision pending, ApprovalActionType proposed, std::optional<QString> comments, QWidget *parent)
    : QWidget(parent), pending_(std::move(pending)),
      action_(proposed == ApprovalActionType::rejected ? ApprovalActionType::rejected
                                                       : ApprovalActionType::approved)
{
    // The text looks; in this function only, so a unity batch does not carry them further.
    using namespace styles;
    setObjectName(QStringLiteral("decisionSheet"));
    const auto &s = approvalStrings();
    // Read from the member, because the parameter has already been moved from.
    const ApprovalRequest &request = pending_.request;
    const ApprovalLookup &lookup = *pending_.lookup;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Two parts are always present, the requester and the progress, where currentStep 2 and
    // totalSteps 3 put 2 and 3 after their words; a named step adds a third part.
    QStringList from{s.request.from + lookup.name(request.requesterId),
        s.request.step + QString::number(request.currentStep) + s.request.of
            + QString::number(request.totalSteps)};
    if (pending_.step.name)
        from.append(*pending_.step.name);
    layout->addWidget(text(from.join(s.request.separator), "sheetFrom", muted));
    if (request.notes)
        layout->addWidget(text(*request.notes, "sheetNotes", body));
    for (const Fact &fact : lookup.facts(request)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("sheetFact"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        // Label and value have the same stretch of 1, so they share the width of the row equally.
        rowLayout->addWidget(text(fact.label, "factLabel", muted), 1);
        auto *value = text(fact.value, "factValue", body);
        value->setAlignment(Qt::AlignRight);
        rowLayout->addWidget(value, 1);
        layout->addWidget(row);
    }
    layout->addWidget(text(s.sheet.asRecorded, "sheetNote", note));

    // Index 0 stands for approve and 1 for reject; the callback and choose() rely on this order.
    choice_ = new AppSegmented({s.request.approve, s.request.reject},
        action_ == ApprovalActionType::rejected ? 1 : 0, [this](int index) {
            choose(index == 1 ? ApprovalActionType::rejected : ApprovalActionType::approved);
        });
    choice_->setObjectName(QStringLiteral("decisionChoice"));
    layout->addWidget(choice_);

    AppField::Options options;
    options.maxLines = 3;
    comments_ = new AppField(QString(), options);
    comments_->setObjectName(QStringLiteral("decisionComments"));
    if (comments)
        comments_->setText(*comments);
    layout->addWidget(comments_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new AppButton(
        s.request.close, [this] { closeAppBottomSheet(this, QVariant()); }, AppButtonVariant::ghost);
    close->setObjectName(QStringLiteral("decisionClose"));
    confirm_ = new AppButton(QString(), [this] { confirm(); });
    confirm_->setObjectName(QStringLiteral("decisionConfirm"));
    buttons->addWidget(close);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);
    // The field and the main button were made with empty labels; this call gives them their first
    // ones. It has to come last, since choose() uses all three controls.
    choose(action_);
}

void DecisionSheet::choose(ApprovalActionType action)
{
    const auto &s = approvalStrings();
    action_ = action;
    const bool rejecting = action == ApprovalActionType::rejected;
    choice_->setSelected(rejecting ? 1 : 0);
    comments_->setLabel(rejecting ? s.request.reason : s.sheet.commentsOptional);
    confirm_->setLabel(rejecting ? s.request.reject : s.request.approve);
}

// An empty or blank text leaves the "comments" key out, so the receiver can tell no comment from a
// given one. The action travels as its wire text, because the sheet's result is a QVariant.
void DecisionSheet::confirm()
{
    const QString comments = comments_->text().trimmed();
    QVariantMap result{{QStringLiteral("action"), wireText(action_)}};
    if (!comments.isEmpty())
        result.insert(QStringLiteral("comments"), comments);
    closeAppBottomSheet(this, result);
}

QCoro::Task<std::optional<DecisionResult>> showDecisionSheet(
    QWidget *context, PendingDecision pending, ApprovalActionType proposed, std::optional<QString> comments)
{
    // Taken before the call below, whose arguments move pending away; argument order is
    // unspecified, so what() could otherwise read a moved-from object.
    const QString what = pending.what();
    auto shown = showAppBottomSheet(context, what, new DecisionSheet(std::move(pending), proposed, comments));
    const std::optional<QVariant> closed = co_await shown;
    // No value at all and the null QVariant of the close button both mean that no decision was
    // made.
    if (!closed || closed->isNull())
        co_return std::nullopt;
    const QVariantMap map = closed->toMap();
    DecisionResult result{
        parse<ApprovalActionType>(map.value(QStringLiteral("action")).toString().toStdString())};
    if (map.contains(QStringLiteral("comments")))
        result.comments = map.value(QStringLiteral("comments")).toString();
    co_return result;
}

} // namespace kuvra::approvals
