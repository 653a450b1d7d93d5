/*
 * Disposing cuts every connection to the changed signal at once.
 */
#include "router_refresh.h"

namespace kuvra {

void RouterRefresh::dispose()
{
    disposed_ = true;
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

} // namespace kuvra
