/*
 * Supplies the clipboard port with a stateless adapter over the application's QClipboard, so
 * setText needs a running QGuiApplication.
 */
#include "ui/ports/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kuvra {
namespace {

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};

} // namespace

const Provider<Clipboard> clipboardProvider(QStringLiteral("clipboardProvider"),
                                            [](ProviderContainer &) { return std::make_shared<SystemClipboard>(); });

} // namespace kuvra
