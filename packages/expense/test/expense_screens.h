#pragma once

#include "expense/expense_backend.h"
#include "expense/receipt_picker.h"

#include "section_head/section_head.h"

#include "core/i18n/language.h"
#include "core/routing/page_stack.h"
#include "ui/pickers/date_picker.h"

#include "support/manual_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <ostream>

#include <deque>
#include <memory>

// Texts in failure messages as they read.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace kuvra::testing {

using Json = nlohmann::json;

// A date picker that answers what the test queued and remembers what it was asked.
class ScriptedPicker final : public DatePicker {
public:
    struct Asked {
        QDate first, last;
    };
    std::deque<std::optional<QDate>> days;
    std::deque<std::optional<DateRange>> ranges;
    std::vector<Asked> asked;

    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, QDate initial, QDate first, QDate last) override;
    QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *, std::optional<DateRange>, QDate first,
                                                        QDate last) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override;
};

// A window with a page stack in the expense section's scope: a backend of the owner's link to the
// test Head, a clock the test sets a scripted date picker and, when asked for, a scripted receipt picker.
class ExpenseScreens : public ::testing::Test {
protected:
    void TearDown() override;

    // Builds the window around root (made by the caller, not yet shown) and shows it.
    void start(QWidget *root, bool canManage = false, bool withReceipts = true);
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
    std::shared_ptr<expense::ExpenseBackend> backend;
    // Monday 2 March 2026, 10:00 in Jakarta.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1772420400000);
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    // What the receipt picker gives, in turn; nothing once they are used up.
    std::deque<std::optional<expense::PickedReceipt>> receipts;
    int receiptPicks = 0;
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
};

// Runs body in Indonesian and then in English.
void inBothLanguages(const std::function<void(Language)> &body);

// Whether a widget named name under root is on screen.
bool shows(const QWidget *root, const char *name);

// The texts of the widgets named name under root that are shown, in their order.
QStringList shownTexts(const QWidget *root, const char *name);

} // namespace kuvra::testing
