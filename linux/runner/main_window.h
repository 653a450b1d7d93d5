#pragma once

#include <QMainWindow>

namespace kuvra {
class Messenger;
}

namespace kuvra::runner {

class AppHost;

// The main window: hosts the app and registers the plug-ins on the way in. It sets no size or
// title of its own; the app does that at start-up.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(Messenger &messenger, QWidget *parent = nullptr);

    AppHost &host() const { return *host_; }

private:
    AppHost *host_;
};

} // namespace kuvra::runner
