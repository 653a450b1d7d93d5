#pragma once

#include "announcements/admin_page.h"
#include "announcements/announcements_backend.h"
#include "announcements/unread_count.h"

#include "section_head/section_head.h"

#include "core/i18n/language.h"
#include "core/routing/page_stack.h"
#include "ui/pickers/date_picker.h"

#include "support/manual_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <deque>
#include <memory>

namespace kuvra::testing {

using Json = nlohmann::json;

// A date picker that answers what the test queued and remembers what it was asked.
class ScriptedPicker final : public DatePicker {
public:
    struct Asked {
        QDate initial, first, last;
    };
    std::deque<std::optional<QDate>> days;
    std::vector<Asked> asked;

    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, QDate initial, QDate first, QDate last) override;
    QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget *, std::optional<DateRange>, QDate, QDate) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override;
};

// A window with a page stack in the announcements section's scope: a backend of the owner's
// link to the test Head, a clock the test sets, and a scripted date picker.
class AnnouncementScreens : public ::testing::Test {
protected:
    void TearDown() override;

    // Builds the window around root (made by the caller, not yet shown) and shows it.
    void start(QWidget *root, bool canManage = true, bool withCount = false);
    QString snackBar() const;

    SectionHead far;
    std::shared_ptr<announcements::AnnouncementsBackend> backend;
    std::shared_ptr<announcements::UnreadCount> count;
    // Monday 2 March 2026, 10:00 in Jakarta.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1772420400000);
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<QWidget> window;
    PageStack *stack = nullptr;
};

// Runs body in Indonesian and then in English.
void inBothLanguages(const std::function<void(Language)> &body);

// A post as the Head sends it in the feed and in the administration list.
Json post(const char *id, const char *title, Json extra = Json::object());

} // namespace kuvra::testing
