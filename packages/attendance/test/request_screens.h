#pragma once

// The request and report pages over the test Head, in the managers' page stack with the
// sections' scripted date picker and a clipboard that records what is copied.
#include "manager_screens.h"

#include "support/recording_clipboard.h"

namespace kuvra::testing {

class RequestScreens : public ManagerScreens {
protected:
    // 10:00 on Thursday 5 March 2026 in Jakarta.
    static constexpr std::int64_t fifthOfMarchAtTen = 1'772'679'600'000;

    RequestScreens() { clock->set(fifthOfMarchAtTen); }

    // Shows root at the bottom of a new stack, with the clipboard in its scope, once its first
    // load ended and what it loaded is on screen.
    void open(QWidget *root, bool canManage = true);
    // Spins until the Head got count calls of name and the page shows the outcome of the last.
    bool reloaded(const QWidget *page, const QString &name, std::size_t count);
    // The snack bar text of over's window (the main one when none) once one shows, or nothing
    // after a while.
    QString awaitSnackBar(const QWidget *over = nullptr) const;

    // Types text into the field named name under root, in place of what it held.
    static void type(QWidget *root, const char *name, const QString &text);
    // Clicks the control named name under root once it is shown.
    static void press(QWidget *root, const char *name);
    // Whether the shown control named name under root takes presses.
    static bool enabled(QWidget *root, const char *name);

    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
};

} // namespace kuvra::testing
