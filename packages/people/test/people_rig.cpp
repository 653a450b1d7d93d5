#include "people_rig.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/ports/clipboard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <zbar.h>

#include <cstdlib>
#include <ctime>

namespace kuvra::testing::peopletest {
namespace {

// Times are read in Jakarta, seven hours ahead of UTC all year.
struct JakartaTime final : ::testing::Environment {
    void SetUp() override
    {
        setenv("TZ", "Asia/Jakarta", 1);
        tzset();
    }
};
[[maybe_unused]] const auto *jakarta = ::testing::AddGlobalTestEnvironment(new JakartaTime);

} // namespace

PeopleRig::~PeopleRig() { stop(); }

void PeopleRig::start(QWidget *root, bool canManage)
{
    backend = far.backend<people::PeopleBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(people::peopleBackendProvider, backend);
    providers->overrideWithValue<Clipboard>(clipboardProvider, clipboard);
    window = themedWindow(QSize(900, 760));
    ProviderScope::attach(window.get(), providers);
    stack = new PageStack(root);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    window->show();
}

void PeopleRig::stop()
{
    window.reset();
    stack = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString PeopleRig::snackBar(const QWidget *over) const
{
    const AppSnackBar *bar = currentAppSnackBar(over ? over->window() : window.get());
    return bar ? bar->message() : QString();
}

QStringList shownTexts(const QWidget *root, const char *name)
{
    QStringList texts;
    for (const QWidget *widget : root->findChildren<QWidget *>(QString::fromLatin1(name))) {
        bool shown = true;
        for (const QWidget *up = widget; up && up != root; up = up->parentWidget())
            shown = shown && !up->isHidden();
        if (!shown)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts.append(label->text());
        else if (const auto *styled = qobject_cast<const StyledText *>(widget))
            texts.append(styled->text());
    }
    return texts;
}

QStringList decodedCodes(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray packed;
    for (int y = 0; y < grey.height(); ++y)
        packed.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::Image frame(grey.width(), grey.height(), "Y800", packed.constData(), packed.size());
    scanner.scan(frame);
    QStringList codes;
    for (auto symbol = frame.symbol_begin(); symbol != frame.symbol_end(); ++symbol) {
        const std::string data = symbol->get_data();
        codes.append(QString::fromUtf8(data.data(), qsizetype(data.size())));
    }
    frame.set_data(nullptr, 0);
    return codes;
}

Json personJson(const char *id, const char *name, Json extra)
{
    Json person{{"id", id}, {"name", name}};
    for (auto &[key, value] : extra.items())
        person[key] = value;
    return person;
}

} // namespace kuvra::testing::peopletest
