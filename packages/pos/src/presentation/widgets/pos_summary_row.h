#pragma once

#include "pos/presentation/widgets/pos_glyph.h"

#include <QWidget>

namespace kuvra {

class StyledText;

// One label and value row of a total or a reconciliation: an optional small muted icon, the
// label in the free width, the value at the right end. Plain, the label is muted at medium weight
// and the value semibold; emphasised, the label is bold in the text colour and the value extra
// bold. The value is in valueColor, else in the text colour.
class PosSummaryRow final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        QString value;
        char16_t icon = 0; // none
        bool emphasised = false;
        PosColorOf valueColor = {};
        double fontSize = 14;
    };

    explicit PosSummaryRow(Inputs inputs, QWidget *parent = nullptr);

    StyledText *labelText() const { return label_; }
    StyledText *valueText() const { return value_; }

private:
    StyledText *label_;
    StyledText *value_;
};

} // namespace kuvra
