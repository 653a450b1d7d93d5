/*
 * Shows the company's retention setting as a tile and lets it be changed in a dialog. Retention
 * reads "retention.status" at the start and on each "retention" notice, keeps the answer in
 * status_ and redraws from it; a tap on the tile opens a RetentionDialog filled from that same
 * answer. In the dialog every choice goes through pick(), which stores it and starts a numbered
 * preview, and save() sends the stored pair. Closing with true tells edit() to read the setting
 * again. A Period without a value means that everything is kept.
 */
#include "retention_panel.h"

#include "kuvra_strings.h"
#include "phone_support.h"

#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_select.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/organisms/app_modal.h"
#include "ui/section/section_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kuvra::phone {
namespace {

constexpr char16_t historyIcon = 0xE889;

const auto &texts()
{
    return kuvraStrings().current().phone.retention;
}

// A missing key, or a value that json::asInt finds no integer in, gives an empty Period, which is
// shown as keeping everything.
Period periodAt(const Json &status, const char *key)
{
    const auto found = status.find(key);
    const auto value = found == status.end() ? std::nullopt : json::asInt(*found);
    return value ? Period{static_cast<int>(*value)} : Period{};
}

QString monthsText(const Period &months)
{
    return months.value ? texts().months.arg(*months.value) : texts().keepAll.toString();
}

QString yearsText(const Period &years)
{
    return years.value ? texts().yearsAfterLeaving.arg(*years.value) : texts().keepAll.toString();
}

// Starts with "keep all", then the fixed values, which must be in ascending order. A current value
// outside them is inserted in its place so that the select can show it: 1, 2, 3, 5, 10 with
// current 4 gives none, 1, 2, 3, 4, 5, 10. A value above the last one goes at the end.
QList<Period> choices(std::initializer_list<int> fixed, std::optional<int> current)
{
    QList<Period> list{Period{}};
    for (int value : fixed)
        list.append(Period{value});
    if (current && !list.contains(Period{current})) {
        // The search skips the first element, the empty Period, because the comparison
        // dereferences the value.
        auto place = std::find_if(list.begin() + 1, list.end(), [&](const Period &p) { return *p.value > *current; });
        list.insert(place, Period{current});
    }
    return list;
}

// "Keep all" is sent as an explicit null, so both keys are present in every request.
Json periodJson(const Period &period)
{
    return period.value ? Json(*period.value) : Json(nullptr);
}

// Every count of a preview, when all four are whole numbers.
std::optional<std::array<std::int64_t, 4>> previewCounts(const Json &answer)
{
    if (!answer.is_object())
        return std::nullopt;
    std::array<std::int64_t, 4> counts{};
    const char *keys[] = {"people", "rows", "requests", "open"};
    // One missing or mistyped count rejects the whole preview, so partial figures are not shown.
    // The order of the keys is the order in which preview() unpacks the array.
    for (int i = 0; i < 4; ++i) {
        const auto found = answer.find(keys[i]);
        const auto value = found == answer.end() ? std::nullopt : json::asInt(*found);
        if (!value)
            return std::nullopt;
        counts[i] = *value;
    }
    return counts;
}

} // namespace

Retention::Retention(std::shared_ptr<ShellLink> link, QWidget *parent) : QWidget(parent), link_(std::move(link))
{
    setObjectName(QStringLiteral("retention"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pending_ = styledText(texts().pending, "retentionPending", smallStyle);
    pending_->setContentsMargins(54, 0, 16, 8);
    pending_->hide();
    layout->addWidget(pending_);
    // The panel stays hidden until a first good answer, so no setting is shown before one is
    // known.
    hide();
    watch_ = std::make_unique<TopicWatch>(*link_, QStringLiteral("retention"), this,
                                          [this] { detach(read(), "Reading the retention setting"); });
    detach(read(), "Reading the retention setting");
}

Retention::~Retention() = default;

QCoro::Task<void> Retention::read()
{
    QPointer<Retention> self(this);
    auto reading = readState(link_, QStringLiteral("retention.status"));
    std::optional<Json> answer = co_await reading;
    // Without an answer, status_ and the tile stay as they were.
    if (!self || !answer)
        co_return;
    self->status_ = std::move(*answer);
    self->present();
}

// Needs status_ to be filled, which read() does just before calling this.
void Retention::present()
{
    const Json &status = *status_;
    const QString summary = texts().summary.arg(monthsText(periodAt(status, "attendanceMonths")),
                                                yearsText(periodAt(status, "leaversYears")));
    if (tile_) {
        // The old tile is deleted later, so it has to be hidden now or it would show next to the
        // new one for a moment.
        tile_->hide();
        tile_->deleteLater();
    }
    tile_ = new ListRow(texts().title, summary, nullptr, historyIcon);
    tile_->setObjectName(QStringLiteral("retentionTile"));
    tile_->setOnTap([this] { detach(edit(), "Changing the retention setting"); });
    // Index 0 keeps the tile above the pending line, which was added to the layout first.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, tile_);
    // Only the JSON value true shows the line; an absent key, null, 1 or a text hides it.
    pending_->setVisible(status.value("pending", Json()) == true);
    show();
}

// Reached only by tapping the tile, which exists only after a read has filled status_. A dialog
// that is cancelled, or closed without an answer, leads to no new read.
QCoro::Task<void> Retention::edit()
{
    QPointer<Retention> self(this);
    const Json status = *status_;
    auto *dialog = new RetentionDialog(link_, periodAt(status, "attendanceMonths").value,
                                       periodAt(status, "leaversYears").value);
    auto showing = showAppModal(this, dialog, 480);
    const std::optional<QVariant> answer = co_await showing;
    if (self && answer && answer->toBool()) {
        auto reading = self->read();
        co_await reading;
    }
}

RetentionDialog::RetentionDialog(std::shared_ptr<ShellLink> link, std::optional<int> attendanceMonths,
                                 std::optional<int> leaversYears, QWidget *parent)
    : QWidget(parent), link_(std::move(link)), months_{attendanceMonths}, years_{leaversYears}
{
    setObjectName(QStringLiteral("retentionDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(styledText(texts().title, "retentionDialogTitle", titleStyle));
    layout->addWidget(styledText(texts().explanation, "retentionExplanation", bodyStyle));

    QPointer<RetentionDialog> self(this);
    attendance_ = new AppSelect<Period>(
        months_, attendanceChoices(attendanceMonths),
        [self](const Period &months) {
            // While a save is running, a choice is ignored, so the stored pair stays the one that
            // was sent.
            if (self && !self->saving_)
                self->pick(months, self->years_);
        },
        texts().keepAttendance, monthsText, QString());
    attendance_->setObjectName(QStringLiteral("keepAttendance"));
    layout->addWidget(attendance_);
    leavers_ = new AppSelect<Period>(
        years_, leaverChoices(leaversYears),
        [self](const Period &years) {
            if (self && !self->saving_)
                self->pick(self->months_, years);
        },
        texts().keepLeavers, yearsText, QString());
    leavers_->setObjectName(QStringLiteral("keepLeavers"));
    layout->addWidget(leavers_);

    preview_ = new QVBoxLayout;
    preview_->setSpacing(4);
    layout->addLayout(preview_);
    layout->addWidget(styledText(texts().backupsNote, "retentionBackups", smallStyle));

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new AppButton(kuvraStrings().current().phone.cancel, {}, AppButtonVariant::ghost);
    cancel_->setObjectName(QStringLiteral("retentionCancel"));
    save_ = new AppButton(texts().save, {});
    save_->setObjectName(QStringLiteral("retentionSave"));
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    layout->addLayout(actions);

    // These two calls come last because they use both selects, both buttons and the preview
    // layout. pick() with the unchanged values fetches the preview for the setting as it stands.
    setSaving(false);
    pick(months_, years_);
}

QList<Period> RetentionDialog::attendanceChoices(std::optional<int> current)
{
    return choices({6, 12, 24, 36, 60, 120}, current);
}

QList<Period> RetentionDialog::leaverChoices(std::optional<int> current)
{
    return choices({1, 2, 3, 5, 10}, current);
}

// Used for both the preview and the save, so what is previewed and what is stored have the same
// form.
Json RetentionDialog::args() const
{
    return Json{{"attendanceMonths", periodJson(months_)}, {"leaversYears", periodJson(years_)}};
}

// Single entry point for a change to either value. Each select passes its own new value with the
// other one's stored value, and both selects are then set from the fields, so the display and
// args() agree.
void RetentionDialog::pick(Period months, Period years)
{
    months_ = months;
    years_ = years;
    attendance_->setValue(months_);
    leavers_->setValue(years_);
    // The number marks the newest choice. The constructor makes preview 1; picking 12 and then 24
    // makes 2 and 3, and only the answer to 3 is shown.
    const std::uint64_t current = ++previews_;
    clearLayout(preview_);
    preview_->addWidget(progressIndicator("previewProgress", true));
    detach(preview(current), "Previewing the retention setting");
}

QCoro::Task<void> RetentionDialog::preview(std::uint64_t preview)
{
    QPointer<RetentionDialog> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    Json answer;
    try {
        // args() is evaluated before the wait, so the request carries the choice that started this
        // preview.
        auto asking = link->call(QStringLiteral("retention.preview"), args());
        answer = co_await asking;
    } catch (...) {
        // The progress bar stays; saving needs no preview.
        co_return;
    }
    // A preview that a later choice replaced is not shown.
    if (!self || self->previews_ != preview)
        co_return;
    const auto counts = previewCounts(answer);
    // An answer without usable counts leaves the progress bar in place, just like a failed call.
    if (!counts)
        co_return;
    clearLayout(preview_);
    const auto &[people, rows, requests, open] = *counts;
    preview_->addWidget(styledText(texts().deletedNow.arg(people).arg(rows).arg(requests), "previewDeleted", bodyStyle));
    // The second line appears only when there is something to report: counts of 2, 140, 3 and 0
    // give one line, and with 1 as the last count there are two.
    if (open > 0)
        preview_->addWidget(styledText(texts().openKept.arg(open), "previewOpen", bodyStyle));
}

// Clearing the handlers keeps a second press from sending the command again and keeps Cancel from
// closing the dialog halfway through. Leaving the saving state installs them again, which is also
// how the constructor installs them the first time.
void RetentionDialog::setSaving(bool saving)
{
    saving_ = saving;
    attendance_->setEnabled(!saving);
    leavers_->setEnabled(!saving);
    if (saving) {
        cancel_->setOnPressed({});
        save_->setOnPressed({});
        return;
    }
    cancel_->setOnPressed([this] { closeAppModal(this, false); });
    save_->setOnPressed([this] { detach(save(), "Saving the retention setting"); });
}

// Sends the chosen pair and either closes the dialog or makes it usable again. Each failure must
// reach setSaving(false) while the dialog exists, or its controls would stay disabled.
QCoro::Task<void> RetentionDialog::save()
{
    QPointer<RetentionDialog> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    setSaving(true);
    bool refused = false;
    QString refusal;
    try {
        auto saving = link->command(QStringLiteral("retention.set"), args());
        // CallFailed has its own handler ahead of the general one, so that the text from message()
        // is shown.
        co_await saving;
    } catch (const CallFailed &error) {
        refused = true;
        refusal = QString::fromStdString(error.message());
    } catch (const std::exception &error) {
        refused = true;
        // Not a refusal the Head explained, but the owner must still be able to try again.
        refusal = QString::fromUtf8(error.what());
    }
    // If the dialog is gone, there is nothing left to close or to show the failure on.
    if (!self)
        co_return;
    if (!refused) {
        // The true is what makes edit() read the setting again.
        closeAppModal(self, true);
        co_return;
    }
    showAppSnackBar(self, refusal);
    self->setSaving(false);
}

} // namespace kuvra::phone
