#pragma once

#include "kuvra_people/kuvra_config.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kuvra {

// The sections of the workspace, in their order, with their labels in the language in force.
QList<KuvraSection> personSections();

// What person mode is configured with, besides the values read at its start: this app's
// version report, the join code of the launch link and the stream of later ones, and the notifier.
struct PersonStart {
    std::optional<DeviceVersion> version;
    std::optional<QString> joinCode;
    std::shared_ptr<Broadcast<QString>> joinCodes = std::make_shared<Broadcast<QString>>();
    std::shared_ptr<KuvraNotifier> notifier;
};
std::shared_ptr<KuvraConfig> personConfig(PersonStart start);

// Person mode: reads the app's version, listens for join links, makes the notifier (the real one
// only when first needed), the keychain vault "Kuvra Work" and the configuration, and shows the
// person app over them.
QCoro::Task<void> runPerson();

} // namespace kuvra
