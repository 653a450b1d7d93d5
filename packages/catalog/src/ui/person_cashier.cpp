/*
 * Shows whether a person is a cashier and lets the user make them one or change the entry. The
 * panel awaits its repository, then listens to a cashier watch, and every outcome passes through
 * refresh(), which derives the text and the button from list_, openFailed_ and loadFailed_. The
 * button runs edit(), which awaits the dialog's draft and saves it. CashierDialog hands the draft
 * back through a shared result that stays empty unless save() fills it.
 */
#include "person_cashier.h"

#include "catalog_strings.h"
#include "show_admin_error.h"

#include "catalog/ports/catalog_repository.h"
#include "sync/detach.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/organisms/app_modal.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char16_t kPointOfSaleIcon = 0xF17E;
const QString kSeparator = QStringLiteral(" · ");

StyledText::StyleOf secondary()
{
    return [](const AppTheme &theme) { return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant); };
}

StyledText::StyleOf primaryText()
{
    return [](const AppTheme &theme) { return theme.textTheme.bodyLarge.withColor(theme.scheme.onSurface); };
}

// An id that is not among the branches is shown as it is, so the line is not left blank without
// reason.
QString branchName(const QList<AdminBranch> &branches, const QString &id)
{
    for (const AdminBranch &branch : branches)
        if (branch.id == id)
            return branch.name;
    return id;
}

} // namespace

QString roleName(CashierRole role)
{
    const auto &t = catalogStrings().current().roles;
    // There is no default case, so a compiler that checks enum switches can point out a role added
    // later. The return below covers values outside the enum.
    switch (role) {
    case CashierRole::cashier:
        return t.cashier;
    case CashierRole::senior:
        return t.senior;
    case CashierRole::manager:
        return t.manager;
    case CashierRole::admin:
        return t.admin;
    }
    return t.cashier;
}

// One person may have entries in several branches. With entries in A and then B, branch B gives
// the B entry, while branch C or no branch gives A, the first found. None is returned only when
// the person has no entry at all.
std::optional<AdminCashier> cashierOf(const QList<AdminCashier> &cashiers, const QString &personId,
                                      const std::optional<QString> &branchId)
{
    std::optional<AdminCashier> first;
    for (const AdminCashier &cashier : cashiers) {
        if (cashier.personId != personId)
            continue;
        if (branchId && cashier.branchId == *branchId)
            return cashier;
        if (!first)
            first = cashier;
    }
    return first;
}

PersonCashier::PersonCashier(QCoro::Task<std::shared_ptr<CatalogRepository>> repository, QString personId,
                             QString personName, std::optional<QString> branchId, bool active, QWidget *parent)
    : QWidget(parent), personId_(std::move(personId)), personName_(std::move(personName)),
      branchId_(std::move(branchId)), active_(active)
{
    setObjectName(QStringLiteral("person-cashier"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto *icon = new QLabel(QString(QChar(kPointOfSaleIcon)), this);
    icon->setFont(iconFont(24));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new StyledText(catalogStrings().current().personCashier.title, primaryText(), this);
    title->setObjectName(QStringLiteral("cashier-title"));
    texts->addWidget(title);
    state_ = new StyledText(catalogStrings().current().personCashier.loading, secondary(), this);
    state_->setObjectName(QStringLiteral("cashier-state"));
    texts->addWidget(state_);
    row->addLayout(texts, 1);
    // Label and action are still empty; refresh() fills in both before it shows the button.
    button_ = new AppButton(QString(), {}, AppButtonVariant::secondary, AppButtonSize::small, this);
    button_->setObjectName(QStringLiteral("cashier-button"));
    button_->hide();
    row->addWidget(button_);
    // Comes last because a QCoro task runs at once up to its first real wait: with a repository
    // that is ready, open() goes on to use the widgets made above before the constructor returns.
    detach(open(std::move(repository)), "Cashier panel");
}

PersonCashier::~PersonCashier() = default;

QCoro::Task<void> PersonCashier::open(QCoro::Task<std::shared_ptr<CatalogRepository>> repository)
{
    QPointer<PersonCashier> self(this);
    std::shared_ptr<CatalogRepository> opened;
    try {
        // The error itself is discarded: opened stays null, and the check below treats a thrown
        // failure and a null repository alike.
        opened = co_await std::move(repository);
    } catch (...) {
    }
    // The panel may have been deleted during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    if (!opened) {
        openFailed_ = true;
        refresh();
        co_return;
    }
    repository_ = std::move(opened);
    cashiers_ = repository_->watchCashiers();
    // Both signals are connected before listen() starts the first load, so its outcome cannot be
    // missed.
    connect(cashiers_.get(), &CashierWatch::cashiers, this, [this](const QList<AdminCashier> &list) {
        list_ = list;
        loadFailed_ = false;
        refresh();
    });
    // list_ is left alone, so after a failed reload the panel goes on showing the last list it
    // received.
    connect(cashiers_.get(), &CatalogWatch::failed, this, [this](std::exception_ptr) {
        loadFailed_ = true;
        refresh();
    });
    cashiers_->listen();
}

void PersonCashier::refresh()
{
    const auto &t = catalogStrings().current();
    // Hidden first, so that the early returns below leave no button from an earlier state behind.
    button_->hide();
    // A failed load counts as unreachable only while no list has ever come; a later successful
    // load clears loadFailed_ and the panel recovers. A repository that failed to open is not
    // tried again.
    if (openFailed_ || (!list_ && loadFailed_)) {
        state_->setText(t.unreachable);
        return;
    }
    if (!list_) {
        state_->setText(t.personCashier.loading);
        return;
    }
    const std::optional<AdminCashier> cashier = cashierOf(*list_, personId_, branchId_);
    // An inactive entry reads as the role, the separator and the inactive text; an active one as
    // the role alone. Without an entry the text depends on whether the person has a branch.
    if (cashier)
        state_->setText(roleName(cashier->role)
                        + (cashier->active ? QString() : kSeparator + QString(t.personCashier.inactive)));
    else
        state_->setText(branchId_ ? QString(t.personCashier.notCashier) : QString(t.personCashier.noBranch));
    // A button needs an active person and either an entry to change or a branch to make one in.
    if (active_ && (cashier || branchId_)) {
        button_->setLabel(cashier ? t.personCashier.change : t.personCashier.make);
        // The entry is captured by value, because a later load replaces list_; the refresh() after
        // that load also sets a new action.
        button_->setOnPressed([this, cashier] { detach(edit(cashier), "Save a cashier"); });
        button_->show();
    }
}

QCoro::Task<void> PersonCashier::edit(std::optional<AdminCashier> cashier)
{
    QPointer<PersonCashier> self(this);
    // Held in the frame so that the save can finish even when the panel is deleted while it waits.
    auto repository = repository_;
    std::optional<AdminPerson> person;
    // The person is passed only for a new cashier; an existing entry brings its own name and
    // branch.
    if (!cashier)
        person = AdminPerson{personId_, personName_, branchId_.value_or(QString())};
    auto draft = co_await showCashierDialog(this, repository->branches(), cashier, person);
    if (!self || !draft)
        co_return;
    // Nothing is reloaded after a successful save: the panel changes when the watch delivers a new
    // list. An ApprovalPending lands in the catch as well and is shown like the other failures, as
    // long as the panel exists.
    try {
        co_await repository->saveCashier(std::move(*draft));
    } catch (...) {
        if (self)
            showAdminError(self, std::current_exception());
    }
}

// A cashier means changing that entry, none means making one for person. When both are given, the
// name and the branch come from the cashier, and save() leaves the person's id out of the draft.
CashierDialog::CashierDialog(QList<AdminBranch> branches, std::optional<AdminCashier> cashier,
                             std::optional<AdminPerson> person, Result result, QWidget *parent)
    : QWidget(parent), cashier_(std::move(cashier)), result_(std::move(result))
{
    const auto &t = catalogStrings().current().cashier;
    setObjectName(QStringLiteral("cashier-dialog"));
    if (person)
        personId_ = person->id;
    role_ = cashier_ ? cashier_->role : CashierRole::cashier;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    auto *title = new StyledText(cashier_ ? t.editTitle : t.newTitle, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withWeight(700).withColor(theme.scheme.onSurface);
    }, this);
    title->setObjectName(QStringLiteral("dialog-title"));
    layout->addWidget(title);
    auto *name = new StyledText(cashier_ ? cashier_->name : (person ? person->name : QString()), primaryText(), this);
    name->setObjectName(QStringLiteral("cashier-name"));
    layout->addWidget(name);
    auto *branch = new StyledText(
        branchName(branches, cashier_ ? cashier_->branchId : (person ? person->branchId : QString())), secondary(), this);
    branch->setObjectName(QStringLiteral("cashier-branch"));
    layout->addWidget(branch);

    roleSelect_ = new AppSelect<CashierRole>(
        role_, {CashierRole::cashier, CashierRole::senior, CashierRole::manager, CashierRole::admin},
        [this](const CashierRole &value) {
            // save() reads role_ and not the field, so the two are set together.
            role_ = value;
            roleSelect_->setValue(value);
        },
        t.role, [](const CashierRole &value) { return roleName(value); }, QString(), this);
    roleSelect_->setObjectName(QStringLiteral("cashier-role"));
    layout->addWidget(roleSelect_);

    pin_ = new AppField(cashier_ ? t.newPin : t.pin, {.keyboardType = Qt::ImhDigitsOnly, .obscureText = true}, this);
    pin_->setObjectName(QStringLiteral("cashier-pin"));
    // Limits typing to digits but accepts any number of them, none included; save() checks the
    // whole PIN. The line edit is the validator's parent and deletes it.
    pin_->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pin_->lineEdit()));
    layout->addWidget(pin_);
    auto *help = new StyledText(cashier_ ? t.keepPinHelp : t.pinHelp, secondary(), this);
    help->setObjectName(QStringLiteral("cashier-pin-help"));
    help->setMaxLines(2);
    layout->addWidget(help);
    // Only an existing cashier can be switched off here; for a new one there is no box and save()
    // sends active as true.
    if (cashier_) {
        active_ = new QCheckBox(t.active, this);
        active_->setObjectName(QStringLiteral("cashier-active"));
        active_->setChecked(cashier_->active);
        layout->addWidget(active_);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Closes without touching result_, so the caller gets no draft.
    auto *cancel = new AppButton(t.cancel, [this] { closeAppModal(this, false); }, AppButtonVariant::ghost,
                                 AppButtonSize::medium, this);
    cancel->setObjectName(QStringLiteral("dialog-cancel"));
    buttons->addWidget(cancel);
    auto *saveButton = new AppButton(t.save, [this] { save(); }, AppButtonVariant::primary, AppButtonSize::medium, this);
    saveButton->setObjectName(QStringLiteral("dialog-save"));
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
}

void CashierDialog::save()
{
    const QString pin = pin_->text().trimmed();
    // A blank PIN means "keep the present one", which only an existing cashier has. For a new
    // cashier the blank text goes through the pattern check like any other.
    const bool keep = cashier_ && pin.isEmpty();
    if (!keep && !matchesPinPattern(pin)) {
        pin_->setErrorText(catalogStrings().current().cashier.pinInvalid);
        return;
    }
    // Clears the message left by an earlier failed attempt.
    pin_->setErrorText(QString());
    CashierDraft draft;
    // A draft carries either the id of the entry to change or the person to make a cashier, never
    // both.
    draft.id = cashier_ ? std::optional<QString>(cashier_->id) : std::nullopt;
    draft.personId = cashier_ ? std::nullopt : personId_;
    draft.role = role_;
    draft.active = active_ ? active_->isChecked() : true;
    // Blank gets here only when the PIN is kept, and the draft then carries no PIN at all.
    draft.pin = pin.isEmpty() ? std::nullopt : std::optional<QString>(pin);
    *result_ = std::move(draft);
    // The draft is stored before closing, because showCashierDialog() reads the result as soon as
    // the modal has ended.
    closeAppModal(this, true);
}

QCoro::Task<std::optional<CashierDraft>> showCashierDialog(QWidget *context, QList<AdminBranch> branches,
                                                           std::optional<AdminCashier> cashier,
                                                           std::optional<AdminPerson> person)
{
    // Shared by this frame and the dialog, so the result can still be read after the dialog has
    // been deleted.
    auto result = std::make_shared<std::optional<CashierDraft>>();
    auto *dialog = new CashierDialog(std::move(branches), std::move(cashier), std::move(person), result);
    // The modal's own outcome is not used: an empty result already tells that nothing was saved,
    // however the dialog was closed.
    co_await showAppModal(context, dialog, 440);
    co_return *result;
}

} // namespace kuvra
