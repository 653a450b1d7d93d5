#pragma once

#include "sigilbox/sigilbox.h"

#include <QWidget>

#include <memory>

namespace kuvra {

class AppRouter;
class PageStack;
class ProviderContainer;

// The till's app over its provider container: titled "Kuvra Work", always in the brand's light
// theme, in the language chosen at start-up, showing the till's router with room for full pages
// above it (the kiosk, the rejoin screen), all of it behind the screen-lock requirement. The app
// holds the container; it goes with the app.
class TillApp final : public QWidget {
    Q_OBJECT
public:
    explicit TillApp(std::shared_ptr<ProviderContainer> container, Sigilbox keys = Sigilbox::shared(),
                     QWidget *parent = nullptr);

    AppRouter *router() const { return router_; }
    PageStack *pages() const { return pages_; }

private:
    AppRouter *router_;
    PageStack *pages_;
};

} // namespace kuvra
