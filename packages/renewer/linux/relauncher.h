#pragma once

#include <QString>

namespace kuvra::renewer {

// Starts the installed release and ends this process.
class Relauncher {
public:
    virtual ~Relauncher() = default;
    // False when the program could not be started; this process then keeps running.
    virtual bool relaunch(const QString &program) = 0;
    virtual void quit() = 0;
};

// The program starts once this process has ended, so the two never hold the database, the
// keychain session or the single-instance socket at once.
class ProcessRelauncher final : public Relauncher {
public:
    bool relaunch(const QString &program) override;
    void quit() override;
};

} // namespace kuvra::renewer
