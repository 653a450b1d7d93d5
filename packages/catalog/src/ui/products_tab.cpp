/*
 * Shows the products with their stock at one branch as a searchable list, and runs the actions on
 * them. The repository's watch delivers the whole list into all_; refresh() filters it by the
 * query into shown_ and builds the model's rows in the same order, so a row number indexes both.
 * Clicks, keys and menu entries lead to edit(), stock() or write(), which wait for a dialog, a
 * repository call or both. Writes do not touch the list themselves: its contents change only when
 * the watch delivers again. The tab can be destroyed during such a wait, so the coroutines check a
 * guarded pointer before using it afterwards.
 */
#include "products_tab.h"

#include "catalog_strings.h"
#include "product_dialogs.h"
#include "ui/organisms/model_row_list.h"
#include "show_admin_error.h"

#include "catalog/ports/catalog_repository.h"
#include "pos/domain/money.h"
#include "pos/presentation/widgets/pos_spinner.h"
#include "sync/detach.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/organisms/app_empty_state.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kuvra {
namespace {

// These values are used as indexes into stack_, so the constructor must add the pages in this same
// order.
enum Page { loadingPage, failurePage, emptyPage, listPage };

constexpr char16_t kAddIcon = 0xE145;
constexpr char16_t kUploadIcon = 0xE2C6;
constexpr char16_t kInventoryIcon = 0xE179;

// The keys of the list's current row: Return or Enter edits it, the menu key or Shift+F10 opens
// its menu (receive, count, (de)activate), as a click on the row or on its end does. Space and a
// row's press and show-menu actions through the accessibility interface send the same keys.
class RowKeys final : public QObject {
public:
    // The filter is a child of the list and is deleted with it, so the creator need not keep a
    // pointer.
    RowKeys(QListView *list, std::function<void(int)> edit, std::function<void(int)> menu)
        : QObject(list), list_(list), edit_(std::move(edit)), menu_(std::move(menu))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != list_ || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
        // Without a current row there is nothing to act on, so the key goes on to the list's own
        // handling.
        if (row < 0)
            return false;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            edit_(row);
            // Returning true consumes the key, so the list does not handle it a second time. Other
            // keys, such as the arrows, fall through to the list.
            return true;
        }
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            menu_(row);
            return true;
        }
        return false;
    }

private:
    QListView *list_;
    std::function<void(int)> edit_;
    std::function<void(int)> menu_;
};

// The needle must already be lower case, since only the text is folded here. A missing text does
// not match.
bool containsFolded(const std::optional<QString> &text, const QString &needle)
{
    return text && text->toLower().contains(needle);
}

} // namespace

// Looks for the trimmed query, ignoring case, anywhere in the name, SKU or barcode: " KOP "
// becomes "kop" and finds "Kopi Susu". A blank query matches every product.
bool ProductsTab::matches(const AdminProduct &product, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    return product.name.toLower().contains(needle) || containsFolded(product.sku, needle)
           || containsFolded(product.barcode, needle);
}

ProductsTab::ProductsTab(std::shared_ptr<CatalogRepository> repository, AdminBranch branch,
                         std::function<void()> onImport, QWidget *parent)
    : QWidget(parent), repository_(std::move(repository)), branch_(std::move(branch)), onImport_(std::move(onImport))
{
    const auto &t = catalogStrings().current();
    setObjectName(QStringLiteral("products-tab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    // The query is kept as typed, because matches() trims and folds it. Each change filters the
    // list in memory again, without asking the repository.
    search_ = new AppField(t.products.search, {.hint = t.products.search, .onChanged = [this](const QString &text) {
                                                   query_ = text;
                                                   refresh();
                                               }},
                           this);
    search_->setObjectName(QStringLiteral("product-search"));
    layout->addWidget(search_);

    stack_ = new QStackedWidget(this);
    auto *progress = new PosSpinner(32, stack_);
    progress->setObjectName(QStringLiteral("products-progress"));
    auto *loading = new QWidget(stack_);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    failure_ = new StyledText(t.unreachable, [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
    }, stack_);
    failure_->setObjectName(QStringLiteral("products-failure"));
    failure_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(failure_);

    auto *empty = new AppEmptyState(kInventoryIcon, QString(), t.importCatalog.empty, t.importCatalog.importFromFile,
                                    [this] {
                                        // The callback may be empty, and calling an empty
                                        // std::function throws.
                                        if (onImport_)
                                            onImport_();
                                    },
                                    stack_);
    empty->setObjectName(QStringLiteral("products-empty"));
    if (empty->actionButton()) {
        empty->actionButton()->setObjectName(QStringLiteral("products-import"));
        empty->actionButton()->setIcon(kUploadIcon);
    }
    stack_->addWidget(empty);

    model_ = new RowListModel(this);
    list_ = makeRowList(stack_, model_, RowActions::pressAndMenu);
    list_->setObjectName(QStringLiteral("products-list"));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The clicked signal carries only the index, so the cursor's position decides between the
        // row's menu and the edit dialog.
        const QPoint at = list_->viewport()->mapFromGlobal(QCursor::pos());
        const QRect rect = list_->visualRect(index);
        // The end of the row holds its menu; the cursor may be elsewhere when driven by keys.
        if (rect.contains(at) && at.x() >= rect.right() - RowDelegate::kMenuWidth)
            openMenu(index.row());
        else if (index.row() < shown_.size())
            detach(edit(shown_.at(index.row())), "Edit a product");
    });
    new RowKeys(list_, [this](int row) {
        // A row number is checked against shown_ before use, since shown_ is rebuilt with each new
        // list or query.
        if (row < shown_.size())
            detach(edit(shown_.at(row)), "Edit a product");
    }, [this](int row) { openMenu(row); });
    stack_->addWidget(list_);
    layout->addWidget(stack_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *add = new AppButton(t.products.newProduct, [this] { detach(edit(std::nullopt), "Add a product"); },
                              AppButtonVariant::primary, AppButtonSize::medium, this);
    add->setIcon(kAddIcon);
    add->setObjectName(QStringLiteral("new-product"));
    buttons->addWidget(add);
    layout->addLayout(buttons);

    products_ = repository_->watchProducts();
    connect(products_.get(), &ProductWatch::products, this, &ProductsTab::showProducts);
    connect(products_.get(), &CatalogWatch::failed, this, [this](std::exception_ptr) { showFailure(); });
    // Listening starts last, when the pages exist and both signals are connected, so an early list
    // or failure is not missed. Until one arrives the stack stays on its first page, the loading
    // one.
    products_->listen();
}

ProductsTab::~ProductsTab() = default;

// The products are the same for all branches as far as the list goes, so no new watch is needed:
// refresh() only redraws the stock figures. A dialog already open keeps the branch it was given.
void ProductsTab::setBranch(AdminBranch branch)
{
    branch_ = std::move(branch);
    refresh();
}

void ProductsTab::showProducts(const QList<AdminProduct> &products)
{
    all_ = products;
    refresh();
}

void ProductsTab::showFailure()
{
    // A failure shows until a later load delivers a list.
    all_.reset();
    stack_->setCurrentIndex(failurePage);
}

void ProductsTab::refresh()
{
    // Nothing has loaded yet, or a failure has dropped the list. Returning here keeps the loading
    // or failure page in place when the user types a query or the branch changes.
    if (!all_) {
        return;
    }
    // The empty page, with its offer to import, is for a catalog with no products at all. A search
    // that matches nothing ends on the list page with no rows instead.
    if (all_->isEmpty()) {
        shown_.clear();
        model_->setRows({});
        stack_->setCurrentIndex(emptyPage);
        return;
    }
    const auto &t = catalogStrings().current().products;
    static const QString separator = QStringLiteral(" · ");
    shown_.clear();
    QList<ModelRow> rows;
    for (const AdminProduct &product : *all_) {
        if (!matches(product, query_))
            continue;
        // Each match goes into both shown_ and rows, which must stay in step because clicks and
        // keys look up the product by row number.
        shown_.append(product);
        // The second line holds the price and this branch's stock, then the inactive mark and the
        // barcode where they apply.
        QStringList parts{rupiah(product.price), t.stock.arg(product.stockIn(branch_.id))};
        if (!product.active)
            parts.append(t.inactive);
        if (product.barcode)
            parts.append(*product.barcode);
        rows.append(ModelRow{product.name, parts.join(separator), QString(), !product.active});
    }
    model_->setRows(std::move(rows));
    stack_->setCurrentIndex(listPage);
}

void ProductsTab::openMenu(int row)
{
    if (row < 0 || row >= shown_.size())
        return;
    const auto &t = catalogStrings().current().products;
    // A copy, because the watch may deliver a new list while the menu is open, and the row number
    // could then stand for another product. Each entry's handler keeps its own copy too.
    const AdminProduct product = shown_.at(row);
    if (menu_)
        menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("product-menu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    // The last label names what the entry will do, not the present state: an active product offers
    // to deactivate.
    const std::pair<Action, QString> entries[] = {
        {Action::edit, t.edit},
        {Action::receive, t.receiveStock},
        {Action::count, t.countStock},
        {Action::toggle, product.active ? QString(t.deactivate) : QString(t.activate)},
    };
    // Matched to the entries by position, so a change in the order or number of entries must be
    // made in both arrays.
    const char *names[] = {"action-edit", "action-receive", "action-count", "action-toggle"};
    int i = 0;
    for (const auto &[kind, label] : entries) {
        const Action action = kind; // a copy: a lambda cannot capture a structured binding (C++17)
        QAction *entry = menu_->addAction(label);
        entry->setObjectName(QString::fromLatin1(names[i++]));
        connect(entry, &QAction::triggered, this, [this, action, product] { run(action, product); });
    }
    // visualRect is in viewport coordinates and popup needs global ones. The menu opens under the
    // row, at the left edge of the zone that a click treats as the menu. popup returns at once,
    // and the chosen entry runs later through its signal.
    const QRect rect = list_->visualRect(model_->index(row));
    menu_->popup(list_->viewport()->mapToGlobal(QPoint(rect.right() - RowDelegate::kMenuWidth, rect.bottom())));
}

// Starts the chosen action without waiting for it. edit() and stock() take the product by value,
// so they do not depend on this reference once they suspend.
void ProductsTab::run(Action action, const AdminProduct &product)
{
    switch (action) {
    case Action::edit:
        detach(edit(product), "Edit a product");
        break;
    case Action::receive:
        detach(stock(product, true), "Receive stock");
        break;
    case Action::count:
        detach(stock(product, false), "Count stock");
        break;
    case Action::toggle:
        // Flips the active flag as it was when the menu opened.
        detach(write(repository_->setProductActive(product, !product.active)), "Activate a product");
        break;
    }
}

// With no product the dialog adds one, otherwise it edits the one given.
QCoro::Task<void> ProductsTab::edit(std::optional<AdminProduct> product)
{
    QPointer<ProductsTab> self(this);
    // This copy keeps the repository alive until the save has finished, even if the tab is
    // destroyed meanwhile.
    auto repository = repository_;
    auto draft = co_await showProductDialog(this, std::move(product), branch_);
    // The tab must be checked first, since write() is called on it. No draft means the dialog was
    // cancelled.
    if (!self || !draft)
        co_return;
    co_await write(repository->saveProduct(std::move(*draft)));
}

QCoro::Task<void> ProductsTab::stock(AdminProduct product, bool receive)
{
    QPointer<ProductsTab> self(this);
    auto repository = repository_;
    // setBranch may switch the tab's branch while the dialog is open. The change has to go to the
    // branch whose stock the dialog showed, so that branch is held here.
    const AdminBranch branch = branch_;
    auto change = co_await showStockDialog(this, product, branch, receive);
    // A count that equals the known stock gives a change of 0, and then no movement is written.
    if (!self || !change || *change == 0)
        co_return;
    // The change is signed: a count of 9 against a stock of 12 is written as an adjustment of -3,
    // a delivery of 5 as a receiving of 5.
    co_await write(repository->moveStock(branch.id, std::move(product), *change,
                                         receive ? StockReason::receiving : StockReason::adjustment));
}

// Awaits a repository call and shows its failure to the user, so callers need no error handling of
// their own for it.
QCoro::Task<void> ProductsTab::write(QCoro::Task<void> action)
{
    QPointer<ProductsTab> self(this);
    try {
        co_await std::move(action);
    } catch (...) {
        // The tab may have gone during the wait. The error then has no widget to be shown on and
        // is dropped.
        if (self)
            showAdminError(self, std::current_exception());
    }
}

} // namespace kuvra
