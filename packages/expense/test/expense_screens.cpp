#include "expense_screens.h"

#include "expense/expense_frame.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"

#include <QCoreApplication>
#include <QLabel>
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

bool shownUnder(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *up = widget; up && up != root; up = up->parentWidget())
        if (up->isHidden())
            return false;
    return true;
}

} // namespace

QCoro::Task<std::optional<QDate>> ScriptedPicker::pickDate(QWidget *, QDate, QDate first, QDate last)
{
    asked.push_back({first, last});
    std::optional<QDate> day;
    if (!days.empty()) {
        day = days.front();
        days.pop_front();
    }
    co_return day;
}

QCoro::Task<std::optional<DateRange>> ScriptedPicker::pickDateRange(QWidget *, std::optional<DateRange>, QDate first,
                                                                    QDate last)
{
    asked.push_back({first, last});
    std::optional<DateRange> range;
    if (!ranges.empty()) {
        range = ranges.front();
        ranges.pop_front();
    }
    co_return range;
}

QCoro::Task<std::optional<QTime>> ScriptedPicker::pickTime(QWidget *, QTime) { co_return std::nullopt; }

void ExpenseScreens::TearDown()
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setAppLanguage(Language::indonesian);
}

void ExpenseScreens::start(QWidget *root, bool canManage, bool withReceipts)
{
    backend = far.backend<expense::ExpenseBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(expense::expenseBackendProvider, backend);
    providers->overrideWithValue<Clock>(expense::expenseClockProvider, clock);
    providers->overrideWithValue<DatePicker>(datePickerProvider, picker);
    if (withReceipts)
        providers->overrideWithValue(expense::receiptPickerProvider,
            std::make_shared<expense::ReceiptPicker>([this](QWidget *) -> QCoro::Task<std::optional<expense::PickedReceipt>> {
                ++receiptPicks;
                std::optional<expense::PickedReceipt> picked;
                if (!receipts.empty()) {
                    picked = receipts.front();
                    receipts.pop_front();
                }
                co_return picked;
            }));
    window = std::make_unique<QWidget>();
    window->resize(800, 700);
    ProviderScope::attach(window.get(), providers);
    stack = new PageStack(root);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    window->show();
}

QString ExpenseScreens::snackBar(const QWidget *over) const
{
    const AppSnackBar *bar = currentAppSnackBar(over ? over->window() : window.get());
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

bool shows(const QWidget *root, const char *name)
{
    for (const QWidget *widget : root->findChildren<QWidget *>(QString::fromLatin1(name)))
        if (widget->isVisible())
            return true;
    return false;
}

QStringList shownTexts(const QWidget *root, const char *name)
{
    QStringList texts;
    for (const QWidget *widget : root->findChildren<QWidget *>(QString::fromLatin1(name))) {
        if (!shownUnder(widget, root))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts.append(label->text());
        else if (const auto *styled = qobject_cast<const StyledText *>(widget))
            texts.append(styled->text());
    }
    return texts;
}

} // namespace kuvra::testing
