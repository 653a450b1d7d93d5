#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace kuvra {

// The app's entry, given the widget to live in (the main window's content): prepares the
// widgets' fonts and style, picks the language from the device's preferred locales and sets it,
// then starts the mode's app. Each step is finished before the next.
QCoro::Task<void> kuvraMain(QWidget *host);

// Reads whether this computer is enrolled as a till, chooses the mode, sets the window up and
// runs that mode's app in place of the one shown. Run by kuvraMain, after this computer becomes a
// till, and after a till leaves its company. A failure to start shows its text on a plain page
// instead of the app and is logged.
QCoro::Task<void> start();

// Enrols this computer as a till with an enrolment code, then starts again in till mode. The
// enrolment's failures pass to the caller, and then nothing is restarted.
QCoro::Task<void> becomeTill(QString code);

} // namespace kuvra
