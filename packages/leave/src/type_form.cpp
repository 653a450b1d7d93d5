/*
 * Holds the dialog that adds or edits a leave type and the one that asks for a holiday's name.
 * TypeForm sends its own command: save gathers the fields, waits for the Head and closes the form
 * on success. NameDialog sends nothing; its caller awaits it, reads the name and deletes it. Both
 * keep their save button disabled while the name is blank, and TypeForm also while a save is
 * running.
 */
#include "type_form.h"

#include "leave_strings.h"

#include "sync/detach.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/section/guard.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace kuvra::leave {
namespace {

using Json = nlohmann::json;

bool isBlank(QChar c)
{
    return c.isSpace();
}

} // namespace

// Accepts blanks around an optional sign and ASCII digits; everything else gives 0, so "1.5", "-
// 5" and a lone "-" do too. 0 in turn means no yearly limit.
std::int64_t parseDaysAYear(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'-' || text[begin] == u'+')) {
        negative = text[begin] == u'-';
        ++begin;
    }
    if (begin == end)
        return 0;
    // Collected as a magnitude; the lowest int64 is one past the highest.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const unsigned digit = c - u'0';
        // Tests before multiplying, so magnitude never passes limit. With limit
        // 9223372036854775807 and magnitude 922337203685477580, a digit 7 passes, but for an 8
        // (limit - 8) / 10 is 922337203685477579, which is smaller, and the result is 0.
        if (magnitude > (limit - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    // Negating as unsigned also covers the lowest int64, whose magnitude does not fit an int64.
    return negative ? std::int64_t(std::uint64_t(0) - magnitude) : std::int64_t(magnitude);
}

TypeForm::TypeForm(std::shared_ptr<LeaveBackend> backend, std::optional<LeaveType> type, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend)), type_(std::move(type))
{
    const auto &strings = leaveStrings().current();
    setObjectName(QStringLiteral("typeForm"));
    setWindowTitle(type_ ? strings.admin.editLeaveType : strings.admin.addLeaveType);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16); // the margin of the app's other dialogs
    auto *fields = new QFormLayout;

    name_ = new QLineEdit(type_ ? type_->name : QString());
    name_->setObjectName(QStringLiteral("name"));
    name_->setAccessibleName(strings.admin.name);
    fields->addRow(strings.admin.name, name_);

    days_ = new QLineEdit(type_ ? QString::number(type_->daysPerYear) : QStringLiteral("0"));
    days_->setObjectName(QStringLiteral("daysAYear"));
    days_->setAccessibleName(strings.admin.daysAYearLabel);
    days_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fields->addRow(strings.admin.daysAYearLabel, days_);
    auto *hint = new QLabel(strings.admin.daysAYearHint);
    hint->setObjectName(QStringLiteral("daysAYearHint"));
    fields->addRow(QString(), hint);

    paid_ = new QCheckBox(strings.admin.paid);
    paid_->setObjectName(QStringLiteral("paid"));
    paid_->setChecked(type_ ? type_->paid : true);
    fields->addRow(paid_);

    // Only a type that exists can be taken out of use.
    if (type_) {
        active_ = new QCheckBox(strings.admin.inUse);
        active_->setObjectName(QStringLiteral("inUse"));
        active_->setChecked(type_->active);
        fields->addRow(active_);
    }
    layout->addLayout(fields);

    auto *buttons = new QDialogButtonBox;
    auto *cancel = buttons->addButton(strings.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined")); // the confirming button alone is filled
    save_ = buttons->addButton(strings.save, QDialogButtonBox::AcceptRole);
    save_->setObjectName(QStringLiteral("save"));
    layout->addWidget(buttons);

    QPointer<TypeForm> self(this);
    connect(name_, &QLineEdit::textChanged, this, &TypeForm::refresh);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [self] {
        if (self)
            detach(self->save(), "Saving a leave type");
    });
    refresh();
}

// Has to run after each change of saving_ as well as of the name, as the button depends on both.
void TypeForm::refresh()
{
    save_->setEnabled(!saving_ && !name_->text().trimmed().isEmpty());
}

QCoro::Task<void> TypeForm::save()
{
    // Repeats the button's condition, so a second call during a running save ends here.
    if (saving_ || name_->text().trimmed().isEmpty())
        co_return;
    QPointer<TypeForm> self(this);
    nlohmann::ordered_json type;
    // Only an existing type carries an id; a new one is sent without the key.
    if (type_)
        type["id"] = type_->id.toStdString();
    type["name"] = name_->text().toStdString();
    type["days_per_year"] = parseDaysAYear(days_->text());
    type["paid"] = paid_->isChecked();
    type["active"] = active_ ? active_->isChecked() : true;
    // Going through text turns the ordered_json into the plain Json that the arguments use.
    const Json arguments{{"type", Json::parse(type.dump())}};
    saving_ = true;
    refresh();
    const auto backend = backend_;
    bool saved = false;
    bool unreachable = false;
    // Three outcomes: true closes the form, false leaves it open without a message from here, and
    // an exception leaves it open with the unreachable text.
    try {
        auto guarded = guard(this, [backend, arguments]() -> QCoro::Task<void> {
            auto saving = backend->command(QStringLiteral("leave.saveType"), arguments);
            co_await saving;
        });
        saved = co_await guarded;
    } catch (const std::exception &) {
        // The Head could not be reached: the form stays as filled in, ready for another try.
        unreachable = true;
    }
    // Cancel stays usable during a save, and a form from openTypeForm deletes itself on closing,
    // so members may be touched only after this check.
    if (!self)
        co_return;
    self->saving_ = false;
    self->refresh();
    if (unreachable)
        showAppSnackBar(self, leaveStrings().current().unreachable);
    // Comes last, because accepting closes the form.
    if (saved)
        self->accept();
}

// open returns at once. The form deletes itself when closed, so a caller that keeps the pointer
// needs a QPointer.
TypeForm *openTypeForm(QWidget *context, std::shared_ptr<LeaveBackend> backend, std::optional<LeaveType> type)
{
    auto *form = new TypeForm(std::move(backend), std::move(type), context);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    form->open();
    return form;
}

NameDialog::NameDialog(QWidget *parent) : QDialog(parent)
{
    const auto &strings = leaveStrings().current();
    setObjectName(QStringLiteral("nameDialog"));
    setWindowTitle(strings.admin.holidayName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16); // the margin of the app's other dialogs
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("holidayName"));
    name_->setAccessibleName(strings.admin.holidayName);
    layout->addWidget(name_);
    auto *buttons = new QDialogButtonBox;
    auto *cancel = buttons->addButton(strings.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined")); // the confirming button alone is filled
    auto *save = buttons->addButton(strings.save, QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("save"));
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        if (!name().isEmpty())
            accept();
    });
    // Also run once by hand below, since textChanged does not fire for the empty text at the
    // start.
    auto refresh = [this, save] { save->setEnabled(!name().isEmpty()); };
    connect(name_, &QLineEdit::textChanged, this, refresh);
    refresh();
    name_->setFocus();
}

// Trimmed, so a name of blanks counts as empty for the button, for accepting and for
// HolidaysTab::addHoliday.
QString NameDialog::name() const
{
    return name_->text().trimmed();
}

} // namespace kuvra::leave
