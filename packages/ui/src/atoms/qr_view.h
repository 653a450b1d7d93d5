#pragma once

#include <QImage>
#include <QWidget>

namespace kuvra {

// A QR code of a text (error correction level M), drawn black on white with its quiet zone in a
// square of the given side. Text that cannot be encoded (too long for any version) shows as a
// blank square.
class QrView final : public QWidget {
    Q_OBJECT
public:
    explicit QrView(const QString &text, int side, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    void setText(const QString &text);
    bool isEmpty() const { return modules_.isNull(); }

    // The code at the widget's size: what is painted, for tests that decode it back.
    QImage image() const;
    // One pixel per module, quiet zone included; null when nothing could be encoded.
    static QImage modulesOf(const QString &text);

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    int side_;
    QImage modules_;
};

} // namespace kuvra
