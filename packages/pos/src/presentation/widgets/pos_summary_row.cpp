/*
 * Builds the row once in the constructor and hands each text a style function that holds copies of
 * the size, emphasis and colour choice, so the styles take their colours from the theme they are
 * given and need nothing of inputs afterwards.
 */
#include "pos_summary_row.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>

namespace kuvra {

PosSummaryRow::PosSummaryRow(Inputs inputs, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const double pixels = inputs.fontSize;
    const bool emphasised = inputs.emphasised;
    if (inputs.icon) {
        // The icon is two pixels larger than the text: 16 beside the default font size of 14.
        auto *icon = new PosGlyph(inputs.icon, pixels + 2, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; },
                                  this);
        icon->setObjectName(QStringLiteral("summary-icon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    label_ = new StyledText(inputs.label, [pixels, emphasised](const AppTheme &theme) {
        const TextStyle base = scaledTo(theme.textTheme.bodyMedium, pixels);
        return emphasised ? base.withWeight(700).withColor(theme.scheme.onSurface)
                          : base.withWeight(500).withColor(theme.scheme.onSurfaceVariant);
    }, this);
    label_->setObjectName(QStringLiteral("summary-label"));
    label_->setSingleLine(true);
    value_ = new StyledText(inputs.value, [pixels, emphasised, color = inputs.valueColor](const AppTheme &theme) {
        const TextStyle base = scaledTo(theme.textTheme.bodyMedium, pixels).withWeight(emphasised ? 800 : 600);
        return base.withColor(color ? color(theme) : theme.scheme.onSurface);
    }, this);
    value_->setObjectName(QStringLiteral("summary-value"));
    value_->setSingleLine(true);
    value_->setAlignment(Qt::AlignRight);
    // Minimum makes the size hint the value's smallest width, so in a narrow row the label, which
    // has the only stretch, gives way and the value keeps its room.
    value_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    row->addWidget(value_, 0);
}

} // namespace kuvra
