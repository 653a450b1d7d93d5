#pragma once

#include "messenger.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace kuvra {

// A plug-in lives as long as the registry it was registered with.
class Plugin {
public:
    virtual ~Plugin() = default;
};

// What one plug-in gets at registration: the messenger to put its channels on, and a place to
// keep itself alive.
class PluginRegistrar {
public:
    PluginRegistrar(QString key, Messenger &messenger) : key_(std::move(key)), messenger_(&messenger) {}

    const QString &key() const { return key_; }
    Messenger &messenger() const { return *messenger_; }
    void addPlugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

private:
    QString key_;
    Messenger *messenger_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

// Hands out one registrar per plug-in key and remembers the order in which they were asked for.
class PluginRegistry {
public:
    explicit PluginRegistry(Messenger &messenger) : messenger_(&messenger) {}
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;
    ~PluginRegistry();

    // Throws StateError when the key was already handed out: each plug-in registers once.
    PluginRegistrar &registrarFor(const QString &key);

    const QStringList &registered() const { return order_; }
    Messenger &messenger() const { return *messenger_; }

private:
    Messenger *messenger_;
    QStringList order_;
    std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
};

} // namespace kuvra
