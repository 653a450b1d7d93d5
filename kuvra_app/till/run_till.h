#pragma once

#include "pos_till/till_secrets.h"

#include "core/providers/provider.h"
#include "sigilbox/sigilbox.h"
#include "sync/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLockFile;

namespace kuvra {

class LocalTill;

// The opened till of a run of till mode (its database, replica and sync), held by the till's
// provider container for as long as the till runs.
extern const Provider<LocalTill> openedTillProvider;

// Where till mode finds what it works with; the defaults are this computer's.
struct TillRunOptions {
    // The till's keychain entries; the keychain and the key plug-in under "pos.local" when none.
    std::optional<TillSecrets> secrets;
    // Asked whether the computer has a screen lock.
    Sigilbox keys = Sigilbox::shared();
    // Runs the replica's clock, the repository, the link and the sync.
    Clock *clock = &Clock::system();
    // Where the till's database lies; the app's data folder when empty.
    QString folder;
    // Runs once the till has left its company; start-up from the mode choice when none.
    std::function<QCoro::Task<void>()> restart;
};

// Marks the till whose database lies in folder as open in this process for as long as the lock
// lives. Fails with StateError while another running program holds it: a till never opens its
// database twice. A lock left by a program that ended is taken over.
std::unique_ptr<QLockFile> holdTillFolder(const QString &folder);

// Till mode: holds the till's folder (above), reads the app's version and this computer's terminal, enrols the till first when
// it holds no enrolment (the enrolment screen is then the whole app), opens the till on its
// encrypted database with one exchange with the Head, fills the sales module's ports and shows
// the till's app in place of what was shown. Completes once the till app is shown; fails with
// the failure of the keychain, the database or the first writes, and then shows nothing new.
QCoro::Task<void> runTill(TillRunOptions options = {});

} // namespace kuvra
