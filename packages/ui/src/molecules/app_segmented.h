#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace kuvra {

class TapTarget;

// A row of equal segments on a track, the selected one raised on a surface pill that slides to
// a new selection over 160 ms. The selection is the screen's: a tap on any segment, the
// selected one included, only reports its index.
class AppSegmented final : public QWidget {
    Q_OBJECT
public:
    AppSegmented(const QStringList &segments, int selected, std::function<void(int)> onChanged,
                  QWidget *parent = nullptr);

    const QStringList &segments() const { return labels_; }
    int selected() const { return selected_; }
    void setSelected(int index);
    // Segment i as a button, for keyboard and tests.
    TapTarget *segment(int index) const { return buttons_.value(index); }
    // Where the pill is drawn, in segments from the left; between two while it slides.
    double pillPosition() const { return pill_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF segmentRect(double position) const;
    double contentHeight() const;

    QStringList labels_;
    int selected_;
    std::function<void(int)> onChanged_;
    QList<TapTarget *> buttons_;
    double pill_;
    QVariantAnimation *slide_;
};

} // namespace kuvra
