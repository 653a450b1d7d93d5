/*
 * Ties the shared section tools to the people screens: their panel texts, their wording of
 * failures and their backend, looked up from a widget's scope.
 */
#include "people_frame.h"

#include "people_strings.h"

#include "core/providers/provider_scope.h"
#include "ui/section/guard.h"

namespace kuvra::people {

WatchedTexts panelTexts()
{
    // Read at each call, so the words follow the current language.
    const PeopleStrings &strings = peopleStrings().current();
    return {strings.unreachable, strings.tryAgain};
}

QCoro::Task<bool> peopleGuard(QWidget *context, std::function<QCoro::Task<void>()> action)
{
    return guard(context, std::move(action), GuardWording{&why, &whyNot});
}

std::shared_ptr<PeopleBackend> backendOf(const QWidget *context)
{
    return ProviderScope::of(context).read(peopleBackendProvider);
}

} // namespace kuvra::people
