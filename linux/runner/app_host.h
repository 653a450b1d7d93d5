#pragma once

#include "method_channel/messenger.h"
#include "method_channel/plugin_registry.h"

#include <QWidget>

namespace kuvra::runner {

// The widget the app lives in: the main window's content. It holds the plug-in registry, so
// the plug-ins live exactly as long as the app they serve.
class AppHost final : public QWidget {
    Q_OBJECT

public:
    explicit AppHost(Messenger &messenger, QWidget *parent = nullptr);

    PluginRegistry &registry() { return registry_; }
    Messenger &messenger() { return registry_.messenger(); }

private:
    PluginRegistry registry_;
};

} // namespace kuvra::runner
