#pragma once

#include "core/providers/change_notifier.h"

namespace kuvra {

// Tells the till's router to run its redirects again. It has no state of its own.
class RouterRefresh final : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;

    // Releases every listener; later notifications reach nobody.
    void dispose();
    bool disposed() const { return disposed_; }

private:
    bool disposed_ = false;
};

} // namespace kuvra
