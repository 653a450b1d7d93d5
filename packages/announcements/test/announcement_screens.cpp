#include "announcement_screens.h"

#include "core/providers/provider_scope.h"
#include "ui/molecules/app_snack_bar.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <cstdlib>
#include <ctime>

namespace kuvra::testing {
namespace {

// Every moment of these tests is read in Jakarta, seven hours ahead of UTC all year.
struct JakartaTime final : ::testing::Environment {
    void SetUp() override
    {
        setenv("TZ", "Asia/Jakarta", 1);
        tzset();
    }
};
[[maybe_unused]] const auto *jakarta = ::testing::AddGlobalTestEnvironment(new JakartaTime);

} // namespace

QCoro::Task<std::optional<QDate>> ScriptedPicker::pickDate(QWidget *, QDate initial, QDate first, QDate last)
{
    asked.push_back({initial, first, last});
    std::optional<QDate> day;
    if (!days.empty()) {
        day = days.front();
        days.pop_front();
    }
    co_return day;
}

QCoro::Task<std::optional<DateRange>> ScriptedPicker::pickDateRange(QWidget *, std::optional<DateRange>, QDate, QDate)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QTime>> ScriptedPicker::pickTime(QWidget *, QTime) { co_return std::nullopt; }

void AnnouncementScreens::TearDown()
{
    window.reset();
    count.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setAppLanguage(Language::indonesian);
}

void AnnouncementScreens::start(QWidget *root, bool canManage, bool withCount)
{
    backend = far.backend<announcements::AnnouncementsBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(announcements::announcementsBackendProvider, backend);
    providers->overrideWithValue<Clock>(announcements::announcementsClockProvider, clock);
    providers->overrideWithValue<DatePicker>(datePickerProvider, picker);
    if (withCount) {
        count = std::make_shared<announcements::UnreadCount>(far.backend<announcements::AnnouncementsBackend>(false));
        providers->overrideWithValue(announcements::unreadCountProvider, count);
    }
    window = std::make_unique<QWidget>();
    window->resize(800, 700);
    ProviderScope::attach(window.get(), providers);
    stack = new PageStack(root);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    window->show();
}

QString AnnouncementScreens::snackBar() const
{
    const AppSnackBar *bar = currentAppSnackBar(window.get());
    return bar ? bar->message() : QString();
}

void inBothLanguages(const std::function<void(Language)> &body)
{
    for (const Language language : {Language::indonesian, Language::english}) {
        setAppLanguage(language);
        SCOPED_TRACE(language == Language::english ? "English" : "Indonesian");
        body(language);
    }
    setAppLanguage(Language::indonesian);
}

Json post(const char *id, const char *title, Json extra)
{
    Json value = {{"id", id}, {"title", title}, {"body", std::string("Body of ") + title},
                  {"publishedAt", "2026-03-01T02:30:00.000Z"}, {"pinned", false}, {"read", false}};
    for (auto &[key, field] : extra.items())
        value[key] = field;
    return value;
}

} // namespace kuvra::testing
