#pragma once

#include "approval/approval_enums.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

// What every approval screen shares: status labels and icons, opening a page or dialog inside
// the approval section, the guard around every write, and the empty-list text.
namespace kuvra::approvals {

// An enumeration's wire text as a QString.
template<ApprovalEnumeration T>
QString wireText(T value)
{
    const std::string_view text = wire(value);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The label of a request or request step status by its wire text; any other text as it is.
QString statusLabel(const QString &wire);
// A code point of the icon font: an hourglass while undecided, then a check, a cross, a minus in
// a circle, or a crossed-out timer.
char16_t statusIcon(ApprovalRequestStatus status);

// One glyph of the icon font in the theme's muted text colour.
class IconGlyph final : public QWidget {
    Q_OBJECT
public:
    explicit IconGlyph(char16_t icon, int pixels = 20, QWidget *parent = nullptr);

    char16_t icon() const { return icon_; }
    QSize sizeHint() const override { return QSize(pixels_, pixels_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t icon_;
    int pixels_;
};

// page (or a dialog) made to live apart from context, as a pushed page or a dialog does: it reads
// the same provider container (so the same approval backend) and sits under a new LookupScope
// carrying context's lookup. Gives page.
QWidget *inSection(QWidget *context, QWidget *page);

// Runs action; true when it succeeds. Any failure gives false and, while context is still shown
// in its window, a snack bar: a CallFailed's message alone, any other failure's full text. Nothing is passed
// on or retried.
QCoro::Task<bool> guard(QWidget *context, std::function<QCoro::Task<void>()> action);

// A list's one text when it has nothing, centred with 24 pixels around it.
class Empty final : public QWidget {
    Q_OBJECT
public:
    explicit Empty(const QString &text, QWidget *parent = nullptr);
};

} // namespace kuvra::approvals
