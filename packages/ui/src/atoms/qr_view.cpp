/*
 * Encodes a text as a QR code and paints it centred in a fixed square. setText does the encoding
 * once, through modulesOf, and keeps an image with one pixel per module; image() scales that up on
 * every paint without encoding again. A null module image means there is nothing to draw, and the
 * square stays white.
 */
#include "qr_view.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace kuvra {
namespace {

constexpr int kQuietModules = 4;

} // namespace

QrView::QrView(const QString &text, int side, QWidget *parent) : QWidget(parent), side_(side)
{
    setFixedSize(side, side);
    // The code often carries a credential: assistive tools hear what it is, not what it says.
    setAccessibleName(QStringLiteral("QR"));
    setText(text);
}

void QrView::setText(const QString &text)
{
    text_ = text;
    modules_ = modulesOf(text);
    update();
}

QImage QrView::modulesOf(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty())
        return QImage();
    // The deleter frees the code on every return below. Version 0 lets libqrencode pick the
    // smallest version that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return QImage();
    const int width = code->width;
    QImage image(width + 2 * kQuietModules, width + 2 * kQuietModules, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < width; ++y) {
        uchar *line = image.scanLine(y + kQuietModules);
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                line[x + kQuietModules] = 0;
    }
    return image;
}

QImage QrView::image() const
{
    QImage rendered(side_, side_, QImage::Format_RGB32);
    rendered.fill(Qt::white);
    if (!modules_.isNull()) {
        QPainter painter(&rendered);
        // Whole pixels per module keep the edges sharp enough for any scanner.
        const int scale = std::max(1, side_ / modules_.width());
        // Side 200 with 21 modules plus 8 quiet ones gives scale 200 / 29 = 6, drawn 174 and
        // offset 13.
        const int drawn = scale * modules_.width();
        const int offset = (side_ - drawn) / 2;
        painter.drawImage(QRect(offset, offset, drawn, drawn), modules_);
    }
    return rendered;
}

void QrView::paintEvent(QPaintEvent *)
{
    QPainter(this).drawImage(0, 0, image());
}

} // namespace kuvra
