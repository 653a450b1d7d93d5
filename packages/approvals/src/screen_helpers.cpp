/*
 * Turns approval values into text and icons, and ties a new page or dialog to the section it was
 * opened from. Statuses become labels through statusLabel() and glyphs through statusIcon(), which
 * IconGlyph can paint. inSection() gives a page its context's providers and lookup, while guard()
 * runs an action through the shared guard with failureText() as the wording for other failures. No
 * state is kept between calls.
 */
#include "screen_helpers.h"

#include "approval_strings.h"
#include "lookup_scope.h"
#include "text_styles.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/guard.h"

#include "sync/errors.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::approvals {
namespace {

// Icon font code points.
constexpr char16_t hourglass = 0xE88B;
constexpr char16_t checkCircle = 0xE86C;
constexpr char16_t cancelCircle = 0xE5C9;
constexpr char16_t removeCircle = 0xE15C;
constexpr char16_t timerOff = 0xE426;

// Rethrowing is the standard way to look inside an exception_ptr, so failure must hold an
// exception. What is not a std::exception has no text to give and gets the fixed words.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

QString statusLabel(const QString &wire)
{
    const auto &s = approvalStrings().status;
    const std::pair<const char *, const Text *> labels[] = {
        {"pending", &s.pending},
        {"in_progress", &s.inProgress},
        {"approved", &s.approved},
        {"rejected", &s.rejected},
        {"cancelled", &s.cancelled},
        {"expired", &s.expired},
        {"delegated", &s.delegated},
        {"skipped", &s.skipped},
    };
    // Matching is exact and case-sensitive: "in_progress" finds its label, while "In_Progress"
    // passes through to the end and comes back as it came.
    for (const auto &[text, label] : labels) {
        if (wire == QLatin1String(text))
            return *label;
    }
    return wire;
}

char16_t statusIcon(ApprovalRequestStatus status)
{
    switch (status) {
    case ApprovalRequestStatus::pending:
    case ApprovalRequestStatus::inProgress:
        return hourglass;
    case ApprovalRequestStatus::approved:
        return checkCircle;
    case ApprovalRequestStatus::rejected:
        return cancelCircle;
    case ApprovalRequestStatus::cancelled:
        return removeCircle;
    case ApprovalRequestStatus::expired:
        return timerOff;
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new status is not handled above.
    return hourglass;
}

IconGlyph::IconGlyph(char16_t icon, int pixels, QWidget *parent)
    : QWidget(parent), icon_(icon), pixels_(pixels)
{
    // Fixed both ways, so a layout keeps the glyph at its sizeHint(), pixels_ by pixels_, and does
    // not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawIcon(painter, rect(), icon_, controlTheme(this).scheme.onSurfaceVariant, pixels_);
}

QWidget *inSection(QWidget *context, QWidget *page)
{
    ProviderScope::attach(page, ProviderScope::sharedOf(context));
    LookupScope::attach(page, LookupScope::of(context));
    return page;
}

QCoro::Task<bool> guard(QWidget *context, std::function<QCoro::Task<void>()> action)
{
    // The approval screens answer every failure alike: nothing is passed on.
    GuardWording wording;
    wording.otherFailure = failureText;
    // The named task lives in this coroutine's frame, so it lasts until the wait is over.
    auto guarded = ::kuvra::guard(context, std::move(action), std::move(wording));
    co_return co_await guarded;
}

Empty::Empty(const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new StyledText(text,
        [](const AppTheme &theme) { return styles::body(theme).withColor(theme.scheme.onSurfaceVariant); });
    label->setObjectName(QStringLiteral("emptyText"));
    label->setAlignment(Qt::AlignHCenter);
    // Equal stretches above and below keep the label in the middle of the height; its own
    // alignment centres it only across the width.
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addStretch(1);
}

} // namespace kuvra::approvals
