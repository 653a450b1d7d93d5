#pragma once

#include <QLayout>
#include <QList>

namespace kuvra {

// Lays its items out in rows, left to right at their preferred sizes, starting a new row when
// the next item would pass the right edge; spacing apart in both directions.
class WrapLayout final : public QLayout {
public:
    explicit WrapLayout(int spacing, QWidget *parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    // The height the items take in rect; places them there unless measuring only.
    int arrange(const QRect &rect, bool measureOnly) const;

    QList<QLayoutItem *> items_;
    int gap_;
};

} // namespace kuvra
