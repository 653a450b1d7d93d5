/*
 * Enlarges the one-pixel modules of a QR code fourfold and fixes the result at 32-bit RGB.
 */
#include "till/qr_image.h"

#include "ui/atoms/qr_view.h"

namespace kuvra::testing {

QImage qrImage(const QString &text)
{
    const QImage modules = QrView::modulesOf(text);
    if (modules.isNull())
        return QImage();
    return modules.scaled(modules.size() * 4).convertToFormat(QImage::Format_RGB32);
}

} // namespace kuvra::testing
