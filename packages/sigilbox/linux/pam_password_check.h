#pragma once

#include "password_check.h"

#include <QString>

namespace kuvra::sigilbox {

// The account password checked through PAM under the given service; without a service file of
// its own, PAM applies the system's default ("other") rules.
class PamPasswordCheck final : public PasswordCheck {
public:
    explicit PamPasswordCheck(QString service = QStringLiteral("kuvra-work"));

    bool available() const override;
    PresenceOutcome check(const QByteArray &password) const override;

private:
    QString service_;
};

} // namespace kuvra::sigilbox
