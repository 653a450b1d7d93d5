#pragma once

#include "sigilbox/sigilbox.h"

#include <QWidget>

#include <memory>

namespace kuvra {

class KuvraRoot;
class PageStack;
class ProviderContainer;

// Person mode's app over its provider container: titled "Kuvra Work", in the app's light or dark
// theme as the desktop asks, in the language chosen at start-up, showing the workspace's home
// screen with room for full pages above it, all of it behind the screen-lock requirement. The
// app holds the container; it goes with the app.
class PersonApp final : public QWidget {
    Q_OBJECT
public:
    explicit PersonApp(std::shared_ptr<ProviderContainer> container, Sigilbox keys = Sigilbox::shared(),
                       QWidget *parent = nullptr);

    KuvraRoot *root() const { return root_; }
    PageStack *pages() const { return pages_; }

private:
    KuvraRoot *root_;
    PageStack *pages_;
};

} // namespace kuvra
