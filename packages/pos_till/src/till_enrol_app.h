#pragma once

#include "pos_till/till_enrolment.h"

#include "sigilbox/sigilbox.h"
#include "sync/shared_result.h"

#include <QWidget>

#include <memory>

namespace kuvra {

// The app a till shows while it holds no enrolment: one window, titled "Kuvra Work" in the
// brand's light theme, whose only screen is the enrolment screen behind the screen-lock
// requirement, scanning with the camera. enrolled completes with the stored enrolment; start-up
// then opens the till and replaces the window. Given a parent, the app is made inside it (the
// main window's content) instead of as a window of its own.
struct TillEnrolApp {
    std::unique_ptr<QWidget> window;
    SharedResult<DeviceEnrolment> enrolled;
};

TillEnrolApp showTillEnrolApp(QString terminalId, TillSecrets secrets, Sigilbox keys = Sigilbox::shared(),
                              QString folder = {}, QWidget *parent = nullptr);

} // namespace kuvra
