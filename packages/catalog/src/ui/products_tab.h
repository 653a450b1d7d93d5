#pragma once

#include "catalog/domain/admin_records.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QListView;
class QMenu;
class QStackedWidget;

namespace kuvra {

class AppField;
class CatalogRepository;
class ProductWatch;
class RowListModel;
class StyledText;

// The company's products with the stock of one branch: a search, the list, and per product edit,
// receive stock, count stock and (de)activate. One product stream for the tab's whole life.
class ProductsTab final : public QWidget {
    Q_OBJECT
public:
    enum class Action { edit, receive, count, toggle };

    ProductsTab(std::shared_ptr<CatalogRepository> repository, AdminBranch branch, std::function<void()> onImport,
                QWidget *parent = nullptr);
    ~ProductsTab() override;

    // Shows and moves the stock of another branch; the list is not loaded again.
    void setBranch(AdminBranch branch);

    // The products the list shows now, in its order.
    const QList<AdminProduct> &shown() const { return shown_; }
    QListView *list() const { return list_; }
    // The menu of the row last opened, while it shows.
    QMenu *menu() const { return menu_; }

    // Whether product matches the search text (trimmed, any case) by name, SKU or barcode.
    static bool matches(const AdminProduct &product, const QString &query);

private:
    void showProducts(const QList<AdminProduct> &products);
    void showFailure();
    void refresh();
    void openMenu(int row);
    void run(Action action, const AdminProduct &product);
    QCoro::Task<void> edit(std::optional<AdminProduct> product);
    QCoro::Task<void> stock(AdminProduct product, bool receive);
    QCoro::Task<void> write(QCoro::Task<void> action);

    std::shared_ptr<CatalogRepository> repository_;
    AdminBranch branch_;
    std::function<void()> onImport_;
    std::unique_ptr<ProductWatch> products_;
    std::optional<QList<AdminProduct>> all_;
    QList<AdminProduct> shown_;
    QString query_;

    AppField *search_;
    QStackedWidget *stack_;
    StyledText *failure_;
    QListView *list_;
    RowListModel *model_;
    QMenu *menu_ = nullptr;
};

} // namespace kuvra
