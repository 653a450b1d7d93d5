/*
 * Opens the real picker dialogs and answers them from code. Each pick call returns a coroutine
 * task whose result depends on how its dialog is closed, so withDialog starts the task, waits for
 * a visible dialog, hands it to the test's answer and then waits for the result. Choosing gives
 * the day, span or time, and rejecting gives an empty optional. Dialogs and their fields are found
 * by object name.
 */
#include "ui/pickers/date_picker.h"

#include "core/providers/provider_container.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>

#include <functional>
#include <memory>
#include <optional>

namespace kuvra::testing {
namespace {

// Runs the picker's task while answer acts on its dialog once it is open.
template<typename T>
std::optional<T> withDialog(QCoro::Task<std::optional<T>> task, QWidget &window,
                            const std::function<void(QDialog &)> &answer)
{
    std::optional<T> result;
    bool finished = false;
    // A lambda coroutine reads its captures from the closure object, not from its own frame, so
    // the lambda is kept in a named variable that lives until the function returns.
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await std::move(task);
        finished = true;
    };
    auto running = run();
    QDialog *dialog = nullptr;
    EXPECT_TRUE(spinUntil([&] {
        // A dialog answered earlier can still be a child of the window while it waits for
        // deletion, so hidden ones are passed over.
        for (QDialog *open : window.findChildren<QDialog *>("pickerDialog"))
            if (open->isVisible())
                dialog = open;
        return dialog != nullptr;
    }));
    if (dialog)
        answer(*dialog);
    EXPECT_TRUE(spinUntil([&] { return finished; }));
    return result;
}

class DatePickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 500);
        window.show();
        picker = ProviderContainer::create()->read(datePickerProvider);
    }
    // Clears out dialogs still waiting for deletion while their window is alive.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static void choose(QDialog &dialog) { dialog.findChild<QPushButton *>("pickerChoose")->click(); }

    QWidget window;
    std::shared_ptr<DatePicker> picker;
};

TEST_F(DatePickers, ADayIsKeptInsideItsBoundsAndDismissingGivesNothing)
{
    // 1 January 2020 lies before the first day, so the calendar opens on 2 March 2026; 1 January
    // 2030 lies after the last and comes back as 3 March 2027.
    const QDate first(2026, 3, 2), last(2027, 3, 3);
    auto day = withDialog(picker->pickDate(&window, QDate(2020, 1, 1), first, last), window, [&](QDialog &dialog) {
        auto *calendar = dialog.findChild<QCalendarWidget *>("pickerCalendar");
        EXPECT_EQ(calendar->selectedDate(), first);
        calendar->setSelectedDate(QDate(2030, 1, 1));
        choose(dialog);
    });
    EXPECT_EQ(day, last);

    day = withDialog(picker->pickDate(&window, QDate(2026, 5, 1), first, last), window,
                     [](QDialog &dialog) { dialog.reject(); });
    EXPECT_EQ(day, std::nullopt);
}

TEST_F(DatePickers, ASpanNeverEndsBeforeItStarts)
{
    const QDate first(2026, 1, 1), last(2026, 12, 31);
    // Moving the start from 10 March to 1 April passes the end on 12 March, and the end is brought
    // along, giving a span of one day.
    auto span = withDialog(picker->pickDateRange(&window, DateRange{QDate(2026, 3, 10), QDate(2026, 3, 12)}, first, last),
                           window, [](QDialog &dialog) {
                               dialog.findChild<QCalendarWidget *>("pickerFrom")->setSelectedDate(QDate(2026, 4, 1));
                               choose(dialog);
                           });
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->first, QDate(2026, 4, 1));
    EXPECT_EQ(span->last, QDate(2026, 4, 1));
}

// Each calendar opens on the month of the day already chosen, not on the first day it allows,
// its weekends in a red that reads.
TEST_F(DatePickers, EachCalendarOpensOnTheChosenDayWithReadableWeekends)
{
    const QDate first(2026, 1, 1), last(2027, 12, 31);
    struct Shown {
        const char *calendar;
        QDate day;
    };
    struct Case {
        // Takes the look at the dialog as its argument, so that one loop can serve both pickers
        // although their tasks have different result types.
        std::function<void(const std::function<void(QDialog &)> &)> open;
        std::vector<Shown> shown;
    };
    const Case cases[] = {
        {[&](const auto &look) { withDialog(picker->pickDate(&window, QDate(2026, 8, 14), first, last), window, look); },
         {{"pickerCalendar", QDate(2026, 8, 14)}}},
        {[&](const auto &look) {
             // The span crosses a month's end, so the two calendars must show different months.
             withDialog(picker->pickDateRange(&window, DateRange{QDate(2026, 6, 30), QDate(2026, 7, 2)}, first, last),
                        window, look);
         },
         {{"pickerFrom", QDate(2026, 6, 30)}, {"pickerTo", QDate(2026, 7, 2)}}},
    };
    for (const Case &c : cases) {
        c.open([&](QDialog &dialog) {
            for (const Shown &shown : c.shown) {
                SCOPED_TRACE(shown.calendar);
                auto *calendar = dialog.findChild<QCalendarWidget *>(shown.calendar);
                ASSERT_NE(calendar, nullptr);
                EXPECT_EQ(calendar->selectedDate(), shown.day);
                // Both dates are set to the first of the month, so only year and month are
                // compared.
                EXPECT_EQ(QDate(calendar->yearShown(), calendar->monthShown(), 1),
                          QDate(shown.day.year(), shown.day.month(), 1));
                // Weekends in the theme's red, not the toolkit's pure red (3.6:1 on its header).
                EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(),
                          dialog.palette().color(QPalette::Link));
                EXPECT_NE(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(Qt::red));
            }
            dialog.reject();
        });
    }
}

TEST_F(DatePickers, ATimeOfDay)
{
    auto time = withDialog(picker->pickTime(&window, QTime(8, 30)), window, [](QDialog &dialog) {
        auto *edit = dialog.findChild<QTimeEdit *>("pickerTime");
        EXPECT_EQ(edit->time(), QTime(8, 30));
        edit->setTime(QTime(17, 45));
        choose(dialog);
    });
    EXPECT_EQ(time, QTime(17, 45));
}

} // namespace
} // namespace kuvra::testing
