#pragma once

#include <QWidget>

namespace kuvra {

enum class StatusTone { success, warning, danger, info };

// A small label in a status colour on that colour's 12 % tint.
class StatusBadge final : public QWidget {
    Q_OBJECT
public:
    StatusBadge(const QString &label, StatusTone tone, QWidget *parent = nullptr);

    const QString &label() const { return label_; }
    StatusTone tone() const { return tone_; }

    QColor labelColor() const;
    QColor background() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString label_;
    StatusTone tone_;
};

} // namespace kuvra
