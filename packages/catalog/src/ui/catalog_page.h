#pragma once

#include "catalog/domain/admin_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace kuvra {

class AppIconButton;
class BranchPicker;
class CatalogRepository;
class ProductsTab;
class ProviderContainer;

// The catalog section's page: the products with the stock of the chosen branch, the branch
// picker, and the import of a catalog file into an empty catalog.
class CatalogPage final : public QWidget {
    Q_OBJECT
public:
    // The picked file's bytes, or none when the user cancels.
    using PickFile = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    // Reads the repository from catalogRepositoryProvider in scope.
    CatalogPage(ProviderContainer &scope, PickFile pickFile, QWidget *parent = nullptr);

    ProductsTab *products() const { return products_; }
    // The menu of the title bar while it shows.
    QMenu *menu() const { return menu_; }

private:
    void showBranch();
    void openMenu();
    void startImport();
    QCoro::Task<void> importFile(AdminBranch branch);

    std::shared_ptr<CatalogRepository> repository_;
    PickFile pickFile_;
    std::optional<QString> branchId_;
    QWidget *pickerSlot_ = nullptr;
    BranchPicker *picker_ = nullptr;
    AppIconButton *menuButton_ = nullptr;
    ProductsTab *products_ = nullptr;
    QMenu *menu_ = nullptr;
};

} // namespace kuvra
