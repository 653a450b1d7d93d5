/*
 * Lays out the catalog page and runs the import of a file from picking to the final message.
 * branchId_ holds the user's choice, and pickBranch() turns it into a branch wherever one is
 * needed, so the picker, the products and the import agree. showBranch() replaces the picker and
 * moves the products tab to the same branch. The import is a detached coroutine that may outlive
 * the page, so it checks for the page after its waits.
 */
#include "catalog_page.h"

#include "branch_picker.h"
#include "catalog_strings.h"
#include "products_tab.h"
#include "show_admin_error.h"

#include "catalog/domain/catalog_file.h"
#include "catalog/ports/catalog_repository.h"
#include "core/providers/provider_container.h"
#include "core/routing/page_stack.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/organisms/app_dialog.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char16_t kMoreIcon = 0xE5D4;

} // namespace

CatalogPage::CatalogPage(ProviderContainer &scope, PickFile pickFile, QWidget *parent)
    : QWidget(parent), repository_(scope.read(catalogRepositoryProvider)), pickFile_(std::move(pickFile))
{
    const auto &t = catalogStrings().current();
    setObjectName(QStringLiteral("catalog-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 10, 8, 10);
    auto *title = new StyledText(t.title, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, bar);
    title->setObjectName(QStringLiteral("catalog-title"));
    title->setSingleLine(true);
    markPageTitle(title);
    barLayout->addWidget(title, 1, Qt::AlignVCenter);
    // The slot holds the picker's place between the title and the menu button, so a replacement
    // picker lands in the same spot.
    pickerSlot_ = new QWidget(bar);
    auto *slotLayout = new QHBoxLayout(pickerSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(pickerSlot_);
    layout->addWidget(bar);

    // branchId_ is still unset here, so this is the first branch, or none when the list is empty.
    const std::optional<AdminBranch> branch = pickBranch(repository_->branches(), branchId_);
    if (!branch) {
        // Nothing to show stock for and nowhere to import to.
        auto *none = new StyledText(t.noBranches, [](const AppTheme &theme) {
            return theme.textTheme.bodyLarge.withColor(theme.scheme.onSurfaceVariant);
        }, this);
        none->setObjectName(QStringLiteral("no-branches"));
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none, 1);
        // products_, picker_ and menuButton_ stay null on this path, so products() returns null
        // for a page without branches.
        return;
    }
    menuButton_ = new AppIconButton(kMoreIcon, [this] { openMenu(); }, AppIconButtonVariant::ghost,
                                    t.importCatalog.importFromFile, bar);
    menuButton_->setObjectName(QStringLiteral("catalog-menu"));
    barLayout->addWidget(menuButton_);

    // Must exist before showBranch(), which hands it the branch.
    products_ = new ProductsTab(repository_, *branch, [this] { startImport(); }, this);
    layout->addWidget(products_, 1);
    showBranch();
}

void CatalogPage::showBranch()
{
    // Dereferenced without a check: the constructor gets here only with at least one branch, and
    // the repository reads its branches just once.
    const AdminBranch branch = *pickBranch(repository_->branches(), branchId_);
    // This can run from inside the old picker's own callback, so that picker is deleted later;
    // deleting it at once would destroy the lambda being executed.
    if (picker_)
        picker_->deleteLater();
    picker_ = new BranchPicker(repository_->branches(), branch,
                               [this](const QString &id) {
                                   branchId_ = id;
                                   showBranch();
                               },
                               pickerSlot_);
    picker_->setObjectName(QStringLiteral("branch-picker"));
    pickerSlot_->layout()->addWidget(picker_);
    products_->setBranch(branch);
}

void CatalogPage::openMenu()
{
    if (menu_)
        menu_->deleteLater();
    // Built anew on each opening, so the entry takes the strings that are current then.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("catalog-menu-popup"));
    QAction *entry = menu_->addAction(catalogStrings().current().importCatalog.importFromFile);
    entry->setObjectName(QStringLiteral("action-import"));
    connect(entry, &QAction::triggered, this, [this] { startImport(); });
    menu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
}

// The branch is settled when the import starts; choosing another one while the file dialog or the
// confirmation is open does not redirect it. Without branches nothing happens.
void CatalogPage::startImport()
{
    if (const auto branch = pickBranch(repository_->branches(), branchId_))
        detach(importFile(*branch), "Import a catalog file");
}

QCoro::Task<void> CatalogPage::importFile(AdminBranch branch)
{
    const auto &t = catalogStrings().current().importCatalog;
    QPointer<CatalogPage> self(this);
    // Messages after the page goes land on its window, which outlives it.
    QPointer<QWidget> window(this->window());
    // No bytes means the user cancelled, which ends the import without a message.
    std::optional<QByteArray> bytes = co_await pickFile_();
    if (!self || !bytes)
        co_return;
    std::optional<CatalogFile> file;
    try {
        // Parsed before the question is asked, so an unreadable file is reported without sending
        // anything and the confirmation can give real numbers.
        file = CatalogFile::parse(QByteArrayView(*bytes));
    } catch (const FormatError &error) {
        showAppSnackBar(self, t.unreadable.arg(QString::fromStdString(error.message())));
        co_return;
    }
    // For 12 products and 2 cashiers the text names the 12 and the branch, then adds a paragraph
    // about the 2 cashiers, since only the products are passed on to importCatalog().
    QString message = t.confirmProducts.arg(QString::number(file->products().size()), branch.name);
    if (file->cashierCount() > 0)
        message += QStringLiteral("\n\n") + t.cashiersSkipped.arg(file->cashierCount());
    const bool confirmed = co_await showAppDialog(self, t.confirmTitle, message, t.import, t.cancel);
    if (!self || !confirmed)
        co_return;
    // The frame's own shared_ptr keeps the repository alive until the answer is in, even if the
    // page is deleted meanwhile.
    auto repository = repository_;
    try {
        const std::int64_t imported = co_await repository->importCatalog(branch.id, file->products());
        // The import has taken effect by now, so its result is told on the window when the page is
        // gone.
        showAppSnackBar(self ? static_cast<QWidget *>(self) : window.data(), t.imported.arg(imported));
    } catch (const CatalogAlreadyImported &) {
        showAppSnackBar(self ? static_cast<QWidget *>(self) : window.data(), t.alreadyImported);
    } catch (const CallFailed &refused) {
        // "unknown" has its own message and is shown on the window too. Other failures need the
        // page and are dropped silently without it.
        if (refused.code() == "unknown")
            showAppSnackBar(self ? static_cast<QWidget *>(self) : window.data(), t.headTooOld);
        else if (self)
            showAdminError(self, std::current_exception());
    } catch (...) {
        if (self)
            showAdminError(self, std::current_exception());
    }
}

} // namespace kuvra
