/*
 * Puts the people screens into a test window with test doubles behind them, and helps tests check
 * the result. The overrides are registered before the root widget is shown, so its first provider
 * reads already find them.
 */
#include "people_rig.h"

#include "core/providers/provider_container.h"
#include "ui/ports/clipboard.h"

#include <QCoreApplication>

#include <zbar.h>

namespace kuvra::testing {

void PeopleScreens::openScreen(QWidget *root, bool canManage)
{
    backend = far.backend<people::PeopleBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(people::peopleBackendProvider, backend);
    providers->overrideWithValue<Clipboard>(clipboardProvider, clipboard);
    show(root, providers);
}

void PeopleScreens::closeWindow()
{
    window.reset();
    stack = nullptr;
    // Without a running event loop, deleteLater() calls stay queued; this runs those deletions
    // now, for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList decodedCodes(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // zbar wants the rows packed, without Qt's line padding.
    QByteArray packed;
    // A 29-pixel row occupies 32 bytes in Qt, and just the first 29 are copied.
    for (int y = 0; y < grey.height(); ++y)
        packed.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    // Binary mode returns a QR code's bytes unconverted, so the UTF-8 decoding below sees the
    // original text.
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::Image frame(grey.width(), grey.height(), "Y800", packed.constData(), packed.size());
    scanner.scan(frame);
    QStringList codes;
    for (auto symbol = frame.symbol_begin(); symbol != frame.symbol_end(); ++symbol) {
        const std::string data = symbol->get_data();
        codes.append(QString::fromUtf8(data.data(), qsizetype(data.size())));
    }
    // The image borrows the bytes of packed, so it lets go of them before both are destroyed.
    frame.set_data(nullptr, 0);
    return codes;
}

Json personJson(const char *id, const char *name, Json extra)
{
    Json person{{"id", id}, {"name", name}};
    // Extra keys win over the two basic ones: a "name" in extra replaces the argument.
    for (auto &[key, value] : extra.items())
        person[key] = value;
    return person;
}

} // namespace kuvra::testing
