#include "pos/presentation/widgets/rupiah_field.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace kuvra {
namespace {

const QString kPrefix = QStringLiteral("Rp ");
constexpr int kCaptionGap = 6;
constexpr int kNoteGap = 6;
constexpr double kCaptionPixels = 12.5;

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The input rule as Qt applies it to an edit before it lands: a refusal makes the line edit undo
// the edit, which puts back the text and the caret; an accepted text replaces the edit with the
// caret at its end.
class AmountRule final : public QValidator {
public:
    AmountRule(Money max, QObject *parent) : QValidator(parent), max_(max) {}

    State validate(QString &input, int &pos) const override
    {
        const std::optional<QString> accepted = acceptAmountEdit(input, max_);
        if (!accepted)
            return Invalid;
        input = *accepted;
        pos = static_cast<int>(input.size());
        return Acceptable;
    }

private:
    Money max_;
};

// A line edit with the muted "Rp " drawn in the text margin before the amount.
class AmountEdit final : public QLineEdit {
public:
    AmountEdit(bool large, QWidget *parent) : QLineEdit(parent), large_(large)
    {
        setFont(fontForPixels(kTextFamily, large ? 20 : 16, large ? 700 : 600));
        setTextMargins(static_cast<int>(std::ceil(QFontMetricsF(prefixFont()).horizontalAdvance(kPrefix))), 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        QPainter painter(this);
        painter.setFont(prefixFont());
        painter.setPen(controlTheme(this).scheme.onSurfaceVariant);
        // QLineEdit keeps 2 pixels of its own inside the contents, before the margin.
        painter.drawText(contents.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kPrefix);
    }

private:
    QFont prefixFont() const { return fontForPixels(kTextFamily, large_ ? 18 : 15, 500); }

    bool large_;
};

} // namespace

std::optional<QString> acceptAmountEdit(const QString &edited, Money max)
{
    bool anyDigit = false;
    bool anyNonZero = false;
    for (const QChar c : edited) {
        if (isDigit(c)) {
            anyDigit = true;
            anyNonZero = anyNonZero || c != u'0';
        }
    }
    const Money amount = parseRupiah(edited);
    // parseRupiah reads digits beyond 64 bits as 0; they are far above any max.
    if (amount > max || (anyNonZero && amount == 0))
        return std::nullopt;
    if (amount == 0 && !anyDigit)
        return QString();
    return groupThousands(amount);
}

RupiahField::RupiahField(Inputs inputs, QWidget *parent)
    : QWidget(parent), onChanged_(std::move(inputs.onChanged)), autofocus_(inputs.autofocus)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *caption = new StyledText(inputs.label, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodySmall, kCaptionPixels).withWeight(600).withColor(theme.scheme.onSurface);
    }, this);
    caption->setObjectName(QStringLiteral("caption"));
    layout->addWidget(caption);
    layout->addSpacing(kCaptionGap);

    edit_ = new AmountEdit(inputs.large, this);
    edit_->setObjectName(QStringLiteral("editor"));
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_->setPlaceholderText(QStringLiteral("0"));
    edit_->setInputMethodHints(Qt::ImhDigitsOnly);
    edit_->setAccessibleName(inputs.label);
    edit_->setValidator(new AmountRule(inputs.max, edit_));
    edit_->setEnabled(inputs.enabled);
    if (inputs.initialValue >= 1)
        edit_->setText(groupThousands(inputs.initialValue));
    reported_ = edit_->text();
    setFocusProxy(edit_);
    layout->addWidget(edit_);
    // Every change but the program's own is the user's: typed, pasted, or set through the
    // accessibility interface (which sets the text rather than editing it).
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (settingText_ || text == reported_)
            return;
        reported_ = text;
        if (onChanged_)
            onChanged_(parseRupiah(text));
    });

    if (!inputs.note.isEmpty()) {
        layout->addSpacing(kNoteGap);
        auto *note = new StyledText(inputs.note, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.bodySmall, 12).withColor(theme.scheme.onSurfaceVariant);
        }, this);
        note->setObjectName(QStringLiteral("note"));
        layout->addWidget(note);
    }
}

QString RupiahField::text() const { return edit_->text(); }

void RupiahField::setText(const QString &text)
{
    const QScopedValueRollback<bool> setting(settingText_, true);
    edit_->setText(text);
    edit_->setCursorPosition(static_cast<int>(edit_->text().size()));
    reported_ = edit_->text();
}

void RupiahField::setFieldEnabled(bool enabled) { edit_->setEnabled(enabled); }

void RupiahField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(autofocus_, false))
        edit_->setFocus(Qt::OtherFocusReason);
}

} // namespace kuvra
