/*
 * Brings the app up in one chain of coroutines: kuvraMain prepares the look, the stage and the
 * language, then awaits start, which picks the mode and runs it. becomeTill enrols and goes
 * through start again, so the mode is chosen afresh from the stored enrolment.
 */
#include "main.h"

#include "kuvra_app/app_stage.h"
#include "kuvra_app/desktop_window.h"
#include "kuvra_app/language.h"
#include "kuvra_app/mode.h"
#include "kuvra_app/person/run_person.h"
#include "kuvra_app/till/run_till.h"

#include "pos_till/beside_the_head.h"
#include "pos_till/device_terminal.h"
#include "pos_till/till_enrolment.h"
#include "pos_till/till_secrets.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"

#include <QApplication>
#include <QWidget>
#include <QDebug>

namespace kuvra {

QCoro::Task<void> kuvraMain(QWidget *host)
{
    // The widgets' binding: the app's fonts and style, and where the app shows itself.
    registerAppFonts();
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    // Set before start runs, because both the window setup and the failure page find their widget
    // through the stage.
    AppStage::setHost(host);
    AppStage::useLightTheme();

    const Language language = languages::ofDevice();
    speak(language);
    co_await start();
}

QCoro::Task<void> start()
{
    // The mode's run is awaited inside the try, so an exception from it also ends on the failure
    // page and does not reach the caller of start.
    try {
        const TillSecrets secrets;
        auto reading = secrets.enrolment();
        const bool enrolled = (co_await reading).has_value();
        const bool beside = besideTheHead(QCoreApplication::applicationFilePath());
        const KuvraMode mode = chooseMode(beside, enrolled);
        qInfo().noquote() << "Kuvra Work starts as" << toString(mode);
        configureDesktopWindow(mode, AppStage::host() ? AppStage::host()->window() : nullptr);
        if (mode == KuvraMode::person)
            co_await runPerson();
        else
            co_await runTill();
    } catch (const std::exception &e) {
        AppStage::showFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        AppStage::showFailure(QStringLiteral("Unknown error"));
    }
}

QCoro::Task<void> becomeTill(QString code)
{
    const DeviceTerminal terminal = tillTerminal();
    QString id = terminal.id;
    auto enrolling = enrolTillOnDevice(std::move(code), std::move(id));
    co_await enrolling;
    co_await start();
}

} // namespace kuvra
