/*
 * Puts a page on screen for a test: show() adds the scripted picker to the providers, attaches
 * them to a new window and lays a page stack around the page in it. TearDown() takes the window
 * apart again and sets the language back to Indonesian, so a test that changed it doesn't affect
 * the next.
 */
#include "section_head/section_screens.h"

#include "core/providers/provider_scope.h"
#include "ui/molecules/app_snack_bar.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

namespace kuvra::testing {
namespace {

// Runs before the first test. tzset() makes the C library read TZ again, so local times don't
// depend on the machine's zone.
struct JakartaTime final : ::testing::Environment {
    void SetUp() override
    {
        setenv("TZ", "Asia/Jakarta", 1);
        tzset();
    }
};
[[maybe_unused]] const auto *jakarta = ::testing::AddGlobalTestEnvironment(new JakartaTime);

// An empty queue and a queued nullopt look the same to the caller: days holding 5 March and then
// nullopt gives 5 March once and nullopt from then on.
template<typename T>
std::optional<T> takeFirst(std::deque<std::optional<T>> &queue)
{
    if (queue.empty())
        return std::nullopt;
    std::optional<T> first = queue.front();
    queue.pop_front();
    return first;
}

} // namespace

QCoro::Task<std::optional<QDate>> ScriptedPicker::pickDate(QWidget *, QDate initial, QDate first, QDate last)
{
    asked.push_back({initial, first, last});
    co_return takeFirst(days);
}

QCoro::Task<std::optional<DateRange>> ScriptedPicker::pickDateRange(QWidget *, std::optional<DateRange> initial,
                                                                    QDate first, QDate last)
{
    // Without an initial range an invalid QDate is recorded; the range's end isn't kept.
    asked.push_back({initial ? initial->first : QDate(), first, last});
    co_return takeFirst(ranges);
}

QCoro::Task<std::optional<QTime>> ScriptedPicker::pickTime(QWidget *, QTime) { co_return takeFirst(times); }

void SectionScreens::TearDown()
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setAppLanguage(Language::indonesian);
}

void SectionScreens::show(QWidget *root, std::shared_ptr<ProviderContainer> providers)
{
    providers->overrideWithValue<DatePicker>(datePickerProvider, picker);
    window = std::make_unique<QWidget>();
    window->resize(800, 700);
    ProviderScope::attach(window.get(), providers);
    stack = new PageStack(root);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    window->show();
}

QString SectionScreens::snackBar(const QWidget *over) const
{
    const AppSnackBar *bar = currentAppSnackBar(over ? over->window() : window.get());
    return bar ? bar->message() : QString();
}

} // namespace kuvra::testing
