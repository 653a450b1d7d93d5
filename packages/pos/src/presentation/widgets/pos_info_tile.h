#pragma once

#include <QWidget>

namespace kuvra {

class StyledText;

// A captioned value: a small muted caption over an outlined box holding a muted icon, the value
// (semibold) and an optional small muted detail line under it.
class PosInfoTile final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        char16_t icon;
        QString value;
        QString detail = {}; // none when empty
    };

    explicit PosInfoTile(Inputs inputs, QWidget *parent = nullptr);

    QString value() const;

private:
    StyledText *value_;
};

} // namespace kuvra
