#pragma once

#include "section_head/section_head.h"

#include "core/providers/provider_container.h"
#include "core/routing/page_stack.h"
#include "ui/pickers/date_picker.h"

#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Texts in failure messages as they read.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace kuvra::testing {

using Json = nlohmann::json;

// A date picker that answers what the test queued (nothing once a queue is used up) and
// remembers the bounds it was asked with.
class ScriptedPicker final : public DatePicker {
public:
    struct Asked {
        QDate initial, first, last;
    };
    std::deque<std::optional<QDate>> days;
    std::deque<std::optional<DateRange>> ranges;
    std::deque<std::optional<QTime>> times;
    std::vector<Asked> asked;

    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, QDate initial, QDate first, QDate last) override;
    QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *, std::optional<DateRange> initial, QDate first,
                                                        QDate last) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override;
};

// A window with a page stack in a section's scope, over the owner's link to the test Head, with
// a clock the test sets and a scripted date picker. Every moment is read in Jakarta, seven hours
// ahead of UTC all year.
class SectionScreens : public ::testing::Test {
protected:
    void TearDown() override;

    // Builds the window around root (made by the caller, not yet shown) in the scope of
    // providers, with the scripted picker added, and shows it.
    void show(QWidget *root, std::shared_ptr<ProviderContainer> providers);
    // The snack bar shown in the window of over (the main window when none).
    QString snackBar(const QWidget *over = nullptr) const;
    // The dialog of type T open over the window, if any.
    template<typename T>
    T *dialog() const
    {
        for (T *found : window->findChildren<T *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }

    SectionHead far;
    // Monday 2 March 2026, 10:00 in Jakarta.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1772420400000);
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
};

} // namespace kuvra::testing
