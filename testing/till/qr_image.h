#pragma once

#include <QImage>
#include <QString>

namespace kuvra::testing {

// text as a QR code, black on white with a quiet zone, 4 pixels a module; a null image when the
// text does not fit in a QR code.
QImage qrImage(const QString &text);

} // namespace kuvra::testing
