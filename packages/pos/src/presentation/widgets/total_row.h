#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace kuvra {

class StyledText;

// One line of the cart's totals: a label and its amount. Emphasised (the total) it is larger and
// bold; muted (the tax) it is in the muted text colour; valueColor paints the amount alone.
class TotalRow final : public QWidget {
    Q_OBJECT
public:
    enum class ValueColor { normal, success };

    TotalRow(const QString &label, bool emphasised, bool muted, ValueColor valueColor = ValueColor::normal,
             QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString label() const;
    QString value() const;

private:
    StyledText *label_;
    StyledText *value_;
};

} // namespace kuvra
