/*
 * Builds the enrolment window and ties its page to the enrolment itself. The page passes a code to
 * the action given here, which enrols the device and completes the result that the caller holds in
 * TillEnrolApp.
 */
#include "pos_till/till_enrol_app.h"

#include "pos_till/camera_scan.h"
#include "pos_till/locked_till.h"
#include "pos_till/till_enrol_page.h"
#include "till_strings.h"

#include "sigilbox/require_screen_lock/require_screen_lock.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QVBoxLayout>

namespace kuvra {

TillEnrolApp showTillEnrolApp(QString terminalId, TillSecrets secrets, Sigilbox keys, QString folder, QWidget *parent)
{
    TillEnrolApp app;
    app.window = std::make_unique<QWidget>(parent);
    app.window->setObjectName(QStringLiteral("till-enrol-app"));
    app.window->setWindowTitle(tillStrings().current().enrol.appTitle);
    app.window->setAutoFillBackground(true);
    applyTheme(app.window.get(), BrandThemeMaterialX::light());

    // The action captures this copy, since app itself is returned to the caller; completing it
    // completes app.enrolled.
    SharedResult<DeviceEnrolment> completer = app.enrolled;
    auto *page = new TillEnrolPage(
        [terminalId, secrets, folder, completer](QString code) -> QCoro::Task<void> {
            // The lambda may go while this runs; everything it needs is copied here first.
            SharedResult<DeviceEnrolment> result = completer;
            TillEnrolOptions options{.secrets = secrets, .folder = folder};
            QString terminal = terminalId;
            // A failure leaves here as an exception for the page to show, and skips setValue, so
            // the result stays open for another try with a new code.
            DeviceEnrolment enrolment = co_await enrolTillOnDevice(std::move(code), std::move(terminal), std::move(options));
            result.setValue(std::move(enrolment));
        },
        [] {},
        [](QWidget *context) { return scanWithCamera(context); });
    auto *layout = new QVBoxLayout(app.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lockedTill(page, std::move(keys)));
    // Inside a parent the size is the parent's to decide.
    if (!parent)
        app.window->resize(720, 640);
    app.window->show();
    return app;
}

} // namespace kuvra
