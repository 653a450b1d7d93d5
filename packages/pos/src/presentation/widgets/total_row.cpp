/*
 * Builds the row from two texts that share one style rule: the amount's style runs the label's
 * first, then adds its own weight and colour. setValue is the one way the amount changes, and it
 * keeps the accessible names in step.
 */
#include "pos/presentation/widgets/total_row.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>

namespace kuvra {

TotalRow::TotalRow(const QString &label, bool emphasised, bool muted, ValueColor valueColor, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto styleOf = [emphasised, muted](const AppTheme &theme) {
        TextStyle style = emphasised ? scaledTo(theme.textTheme.titleMedium, 18).withWeight(800)
                                     : scaledTo(theme.textTheme.bodyMedium, 13.5);
        if (muted)
            style = style.withColor(theme.scheme.onSurfaceVariant);
        return style;
    };
    label_ = new StyledText(label, styleOf, this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setSingleLine(true);
    // Stretch 1 hands the spare width to the label, which pushes the amount to the right edge.
    layout->addWidget(label_, 1);
    value_ = new StyledText(QString(), [styleOf, valueColor, emphasised](const AppTheme &theme) {
        TextStyle style = styleOf(theme);
        if (!emphasised)
            style = style.withWeight(600);
        // Comes after the shared rule, so the success colour wins over the muted one.
        if (valueColor == ValueColor::success)
            style = style.withColor(theme.tokens.success);
        return style;
    }, this);
    value_->setObjectName(QStringLiteral("value"));
    value_->setSingleLine(true);
    value_->setAlignment(Qt::AlignRight);
    layout->addWidget(value_);
}

void TotalRow::setValue(const QString &value)
{
    value_->setText(value);
    value_->setAccessibleName(value);
    // Both parts read as one phrase, such as "Total Rp30.053".
    setAccessibleName(label() + QStringLiteral(" ") + value);
}

QString TotalRow::label() const { return label_->text(); }

QString TotalRow::value() const { return value_->text(); }

} // namespace kuvra
