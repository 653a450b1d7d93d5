/*
 * Drives the catalog screen as a user would and checks two ends: the texts and dialogs on screen,
 * and the commands that reach a test Head. Rig joins the parts: canned answers go into the far
 * end, a remote repository reads them over the link, and the page gets that repository through the
 * provider scope. Tests register the answers they need, wait until the list is shown, act on
 * widgets, then spin the event loop until the effect appears. Where nothing may be sent, they wait
 * a fixed time first. Plain tests expect the Indonesian texts, while the parameterised ones run in
 * both languages.
 */
#include <QStackedWidget>
#include "ui/atoms/app_button.h"
#include "catalog/remote/remote_catalog_repository.h"
#include "catalog/ui/branch_picker.h"
#include "catalog/ui/catalog_page.h"
#include "catalog/ui/product_dialogs.h"
#include "catalog/ui/products_tab.h"
#include "ui/organisms/model_row_list.h"

#include "catalog_strings.h"
#include "core/providers/provider_container.h"
#include "section_head/section_head.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "sync/detach.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/organisms/app_dialog.h"
#include "ui/atoms/styled_text.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;
using testing::SectionHead;
using testing::spinUntil;

// Builds one product in the JSON shape the Head answers with. The stock argument is an object from
// branch id to quantity, so one product carries its stock for several branches.
Json product(const char *id, const char *name, Json stock, Json barcode = nullptr, Json sku = nullptr, bool active = true)
{
    return Json{{"id", id}, {"variantId", nullptr}, {"name", name}, {"price", 12500}, {"sku", sku},
                {"barcode", barcode}, {"category", nullptr}, {"unit", nullptr}, {"active", active}, {"stock", stock}};
}

// The numbers differ per product and branch so that a mix-up shows: p1 has 10 at b1 and 4 at b2,
// while p2 has 7 at b2 and no entry for b1.
const Json twoProducts = Json::array({product("p1", "Fresh milk", {{"b1", 10}, {"b2", 4}}, "899100"),
                                      product("p2", "Teh botol", {{"b2", 7}}, nullptr, "TB-1", false)});

// The condition is never true, so the event loop runs for the whole 100 ms. Tests call this before
// asserting that nothing was sent, since a request still queued would otherwise be missed.
void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(100)); }

// The catalog page over the owner's link to the test Head, in a shown themed window.
struct Rig {
    // Members are destroyed in reverse order, so the window with its page goes first and this far
    // end last. The repository's callbacks hold a raw pointer to its link, which is why it must
    // stay the first member.
    SectionHead far;
    std::shared_ptr<RemoteCatalogRepository> repository;
    std::shared_ptr<ProviderContainer> scope = ProviderContainer::create();
    std::unique_ptr<QWidget> window = testing::themedWindow();
    // What the page's file callback returns. Tests set it before they click import, because it is
    // read when the callback runs and not when the page is built.
    std::optional<QByteArray> file;
    // Owned by the window as its Qt parent, so it is not deleted here.
    CatalogPage *page = nullptr;

    // The answers for branches and products are registered before the repository opens, and the
    // opening has finished before the page is built. Tests that need another command register its
    // answer afterwards, before they trigger it.
    explicit Rig(Json branches = Json::parse(R"([{"id": "b1", "name": "Bogor"}])"), Json products = twoProducts)
    {
        far.answer("pos.branches", std::move(branches));
        far.answer("pos.products", std::move(products));
        ShellLink *link = &far.link();
        repository = runTask(RemoteCatalogRepository::open(
            [link](QString name, Json arguments) { return link->call(std::move(name), std::move(arguments)); },
            [link] { return link->changesOf(QStringLiteral("pos")); },
            [link](QString name, Json arguments) { return link->command(std::move(name), std::move(arguments)); }));
        // The override has to be in place before the page is constructed from this scope, as the
        // page is given no repository directly.
        scope->overrideWithValue<CatalogRepository>(catalogRepositoryProvider, repository);
        // The callback captures this Rig by address, so a Rig must stay where it was built for as
        // long as the page lives.
        page = new CatalogPage(*scope, [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return file; },
                               window.get());
        page->resize(window->size());
        page->show();
        window->show();
    }

    // Null when there are no branches, so callers wait for listed() before they use the result.
    ProductsTab *tab() const { return page->products(); }
    QStringList subtitles() const
    {
        // Reads the subtitles from the model and not from painted rows, so rows outside the
        // visible area count too. It needs a tab, so call it after listed().
        QStringList out;
        auto *model = tab()->list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out.append(model->index(row, 0).data(RowListModel::SubtitleRole).toString());
        return out;
    }
    // The tab is checked for null on each spin, since the page may not have one yet. isVisibleTo
    // asks whether the list would show if the window did, so the result does not hang on the
    // window being mapped by the platform.
    bool listed() { return spinUntil([this] { return tab() && tab()->list()->isVisibleTo(window.get()); }); }
    QString snack() const
    {
        // No bar gives an empty string, which lets tests spin until the text is no longer empty.
        auto *bar = currentAppSnackBar(window.get());
        return bar ? bar->message() : QString();
    }
    AppDialog *dialog() const { return window->findChild<AppDialog *>(); }
};

// Each test of this fixture runs once per language, and say() picks the Indonesian or the English
// text of its pair.
class CatalogScreens : public testing::InBothLanguages {};

TEST_P(CatalogScreens, NoBranchShowsItsOwnTextInPlaceOfPickerAndList)
{
    Rig rig(Json::array());
    EXPECT_EQ(testing::textOf(rig.page, "no-branches"), say("Belum ada cabang.", "No branches yet."));
    EXPECT_EQ(rig.page->products(), nullptr);
    EXPECT_EQ(rig.page->findChild<BranchPicker *>(), nullptr);
    // Leaves time for a stray product request to arrive, so the empty list below means none was
    // made.
    settle();
    EXPECT_TRUE(rig.far.received("pos.products").empty());
}

TEST_P(CatalogScreens, RowsShowPriceStockInactiveAndBarcode)
{
    Rig rig;
    ASSERT_TRUE(rig.listed());
    // The selected branch is b1. The first row takes 10 from it, and the second has no entry there
    // and so reads 0 instead of dropping out. A null barcode leaves no gap between separators, and
    // the second product's SKU does not appear in the row.
    EXPECT_EQ(rig.subtitles(), (QStringList{say("Rp12.500 · Stok 10 · 899100", "Rp12.500 · Stock: 10 · 899100"),
                                            say("Rp12.500 · Stok 0 · Nonaktif", "Rp12.500 · Stock: 0 · Inactive")}));
}

TEST_P(CatalogScreens, AFailedLoadAndAnEmptyCatalogShowTheirTexts)
{
    {
        Rig rig(Json::parse(R"([{"id": "b1", "name": "Bogor"}])"), Json::object()); // not a list
        ASSERT_TRUE(spinUntil([&] { return testing::shows(rig.page, "products-failure"); }));
        EXPECT_EQ(testing::textOf(rig.page, "products-failure"),
                  say("Kepala toko tidak terjangkau. Mencoba lagi…", "Can't reach the head. Trying again…"));
        // The good answer replaces the bad one before the change is announced, so a reload
        // prompted by the notice reads a valid list.
        rig.far.answer("pos.products", twoProducts);
        rig.far.notify({QStringLiteral("pos")});
        EXPECT_TRUE(rig.listed());
    }
    Rig rig(Json::parse(R"([{"id": "b1", "name": "Bogor"}])"), Json::array());
    ASSERT_TRUE(spinUntil([&] { return testing::shows(rig.page, "products-import"); }));
    // The empty catalog offers its own import button, which leads to the same reading of the file
    // as the menu entry.
    rig.file = QByteArray("not json");
    testing::clickOn(rig.page, "products-import");
    ASSERT_TRUE(spinUntil([&] { return !rig.snack().isEmpty(); }));
    EXPECT_EQ(rig.snack(), say("File katalog tidak bisa dibaca: Not JSON", "Can't read the catalog file: Not JSON"));
}

KUVRA_BOTH_LANGUAGES(CatalogScreens);

// Products arrive with the stock of each branch, so choosing another branch only changes which
// number is shown. From b1 to b2 the first row goes from 10 to 4 and the last one ends at 7.
TEST(CatalogPage, OneBranchIsALabelTwoADropDownWhoseChoiceChangesTheStockWithoutALoad)
{
    {
        Rig one;
        EXPECT_EQ(testing::textOf(one.page, "branch-name"), "Bogor");
        EXPECT_EQ(one.page->findChild<AppSelectBase *>(), nullptr);
    }
    Rig two(Json::parse(R"([{"id": "b1", "name": "Bogor"}, {"id": "b2", "name": "Depok"}])"));
    ASSERT_TRUE(two.listed());
    auto *select = two.page->findChild<AppSelectBase *>(QStringLiteral("branch-select"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->shownText(), "Bogor");
    // The blanks around the number make it match as a whole field, so digits inside the price or
    // the barcode cannot satisfy the check.
    EXPECT_TRUE(two.subtitles().first().contains(" 10 "));
    select->open();
    // Options count from zero, so this is the second branch, Depok.
    testing::clickOn(select->sheet(), "option-1");
    ASSERT_TRUE(spinUntil([&] { return two.subtitles().first().contains(" 4 "); }));
    EXPECT_TRUE(two.subtitles().last().contains(" 7 "));
    settle();
    // Only the first load is counted. A second request would mean the branch choice had read the
    // products again.
    EXPECT_EQ(two.far.received("pos.products").size(), 1u);
}

// The query "  MILK " becomes "milk" and matches one product by name, one by barcode "MILK-01" and
// one by SKU "x-milk". A query that is blank after trimming matches every product instead of none.
TEST(ProductsTab, SearchIsTrimmedCaseFoldedOverNameSkuAndBarcode)
{
    AdminProduct milk{.id = "1", .name = "Fresh milk"};
    AdminProduct byBarcode{.id = "2", .name = "Susu", .barcode = QString("MILK-01")};
    AdminProduct bySku{.id = "3", .name = "Kopi", .sku = QString("x-milk")};
    AdminProduct none{.id = "4", .name = "Teh"};
    const struct {
        const char *query;
        QStringList ids;
    } cases[] = {{"  MILK ", {"1", "2", "3"}}, {"", {"1", "2", "3", "4"}}, {"   ", {"1", "2", "3", "4"}},
                 {"teh", {"4"}}, {"nothing", {}}};
    for (const auto &c : cases) {
        QStringList ids;
        for (const AdminProduct &p : {milk, byBarcode, bySku, none})
            if (ProductsTab::matches(p, c.query))
                ids.append(p.id);
        EXPECT_EQ(ids, c.ids) << c.query;
    }
}

TEST(ProductsTab, SearchFieldFiltersTheList)
{
    Rig rig;
    ASSERT_TRUE(rig.listed());
    // Typed with outer blanks and in lower case, the text still finds SKU "TB-1". That product is
    // inactive, so the search covers inactive rows too. The check follows without a spin, so the
    // filter must already be applied when the key events return.
    QTest::keyClicks(rig.page->findChild<AppField *>(QStringLiteral("product-search"))->lineEdit(), " tb-1 ");
    ASSERT_EQ(rig.tab()->shown().size(), 1);
    EXPECT_EQ(rig.tab()->shown().first().id, "p2");
}

// Opens the row's menu and picks an entry.
void choose(Rig &rig, int row, const char *entry)
{
    // Expects a shown list and a valid row. The ASSERT macros leave only this helper on failure,
    // so the calling test still runs on to its own checks.
    QListView *list = rig.tab()->list();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // The point lies 10 pixels inside the row's right edge, where a click is expected to open the
    // row's menu.
    const QPoint at(rect.right() - 10, rect.center().y());
    // The mouse event alone does not tell code that asks QCursor for its position, so the cursor
    // is put on the same point.
    QCursor::setPos(list->viewport()->mapToGlobal(at));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(spinUntil([&] { return rig.tab()->menu() != nullptr; }));
    auto *action = rig.tab()->menu()->findChild<QAction *>(QString::fromLatin1(entry));
    ASSERT_NE(action, nullptr);
    // Triggering the action directly needs no hit on the popup, but it does not close the popup
    // either, hence the close() after it.
    action->trigger();
    rig.tab()->menu()->close();
}

// Returns null when the named field does not exist, which the edit test uses to show that a field
// is absent. Other callers dereference the result and rely on the field being there.
QLineEdit *fieldIn(QWidget *root, const char *name)
{
    auto *field = root->findChild<AppField *>(QString::fromLatin1(name));
    return field ? field->lineEdit() : nullptr;
}

// The branch names contain the place markers of QString::arg. If the name were filled in first and
// the quantity by a second arg() call, "Toko %1" would turn into "Toko 10" and the real place
// would stay unfilled. The text must keep the name character for character.
TEST(ProductsTab, StockDialogShowsTheBranchNameAsTheHeadSentIt)
{
    const struct {
        const char *branch;
        const char *current;
    } cases[] = {
        {"Bogor", "Stok di Bogor sekarang: 10"},
        {"Toko %1", "Stok di Toko %1 sekarang: 10"},
        {"Diskon 50%2", "Stok di Diskon 50%2 sekarang: 10"},
        {"Pasar %L1 %%", "Stok di Pasar %L1 %% sekarang: 10"},
    };
    const std::unique_ptr<QWidget> window = testing::themedWindow();
    AdminProduct product;
    product.id = QStringLiteral("p1");
    // The product name carries a marker as well, so it must not disturb the stock line either.
    product.name = QStringLiteral("Fresh milk %1");
    product.stock = {{QStringLiteral("b1"), 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.branch);
        auto *dialog = new StockDialog(product, AdminBranch{QStringLiteral("b1"), QString::fromUtf8(c.branch)}, true,
                                       std::make_shared<std::optional<std::int64_t>>(), window.get());
        EXPECT_EQ(testing::textOf(dialog, "stock-current"), c.current);
        // Deleting the dialog also removes it from the window's children, so each round starts
        // without the previous one.
        delete dialog;
    }
}

// Counting sends the difference to the current 10: a count of 7 gives -3, and a count of 10 gives
// 0 and sends nothing. Receiving sends the typed number itself, so 5 gives 5. Receiving 0 and
// counting an empty field are refused with an error at the field.
TEST(ProductsTab, StockDialogSendsTheChangeWithItsReason)
{
    const struct {
        const char *entry;
        const char *typed;
        std::optional<Json> delta; // none: nothing sent
        const char *reason;
        const char *error;
    } cases[] = {
        {"action-count", "7", -3, "adjustment", ""},
        {"action-receive", "5", 5, "receiving", ""},
        {"action-count", "10", std::nullopt, "", ""},
        {"action-receive", "0", std::nullopt, "", "Masukkan angka lebih dari 0"},
        {"action-count", "", std::nullopt, "", "Masukkan angka 0 atau lebih"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.typed);
        Rig rig;
        rig.far.answer("pos.moveStock", Json::object());
        ASSERT_TRUE(rig.listed());
        choose(rig, 0, c.entry);
        StockDialog *dialog = nullptr;
        // The dialog appears some time after the action, so the condition assigns the pointer on
        // each spin and ends once it is set.
        ASSERT_TRUE(spinUntil([&] { return (dialog = rig.window->findChild<StockDialog *>()) != nullptr; }));
        EXPECT_TRUE(testing::textOf(dialog, "stock-current").endsWith(": 10"));
        fieldIn(dialog, "stock-quantity")->setText(c.typed);
        testing::clickOn(dialog, "dialog-save");
        // An empty error text marks a case that expects no message. With an error the dialog is
        // still open and has to be cancelled.
        if (*c.error) {
            EXPECT_EQ(dialog->findChild<AppField *>(QStringLiteral("stock-quantity"))->errorText(), c.error);
            testing::clickOn(dialog, "dialog-cancel");
        }
        if (c.delta) {
            ASSERT_TRUE(rig.far.waitFor("pos.moveStock", 1));
            // Index 0 exists because waitFor has just seen one call.
            const Json sent = rig.far.received("pos.moveStock")[0].arguments;
            EXPECT_EQ(sent["delta"], *c.delta);
            EXPECT_EQ(sent["reason"], c.reason);
            EXPECT_EQ(sent["branchId"], "b1");
        } else {
            settle();
            EXPECT_TRUE(rig.far.received("pos.moveStock").empty());
        }
    }
}

// Dots in the price are read as thousands separators and any repeated "Rp" is dropped, so three of
// the spellings give 12500. Text without digits gives 0 and is still saved. The name is trimmed to
// "Roti", and a SKU of blanks is sent as null.
TEST(ProductsTab, NewProductReadsThePriceAndSendsBlanksAsNull)
{
    const struct {
        const char *price;
        std::int64_t expected;
    } prices[] = {{"12.500", 12500}, {"Rp 12.500", 12500}, {"Rp Rp 12.500", 12500}, {"abc", 0}};
    for (const auto &c : prices) {
        SCOPED_TRACE(c.price);
        Rig rig;
        rig.far.answer("pos.saveProduct", Json::object());
        ASSERT_TRUE(rig.listed());
        testing::clickOn(rig.page, "new-product");
        ProductDialog *dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = rig.window->findChild<ProductDialog *>()) != nullptr; }));
        fieldIn(dialog, "product-name")->setText("  Roti  ");
        fieldIn(dialog, "product-price")->setText(c.price);
        fieldIn(dialog, "product-sku")->setText("   ");
        // An opening stock of 0 is sent as null, the same as no opening stock.
        fieldIn(dialog, "product-opening")->setText("0");
        testing::clickOn(dialog, "dialog-save");
        ASSERT_TRUE(rig.far.waitFor("pos.saveProduct", 1));
        const Json draft = rig.far.received("pos.saveProduct")[0].arguments;
        // Accepts the fields either under a "draft" key or directly in the arguments, so the
        // checks below do not depend on that wrapping.
        const Json sent = draft.contains("draft") ? draft["draft"] : draft;
        EXPECT_EQ(sent["price"], c.expected);
        EXPECT_EQ(sent["name"], "Roti");
        EXPECT_TRUE(sent["sku"].is_null());
        EXPECT_TRUE(sent["barcode"].is_null());
        EXPECT_TRUE(sent["opening"].is_null());
        // A null id marks the draft as a new product, whereas an edit sends the id of its row.
        EXPECT_TRUE(sent["id"].is_null());
    }
}

// Saving without a change must give back what was read: the price 12500 is shown as "Rp 12.500"
// and parsed to 12500 again.
TEST(ProductsTab, EditStartsFromTheRowAndSendsNoOpeningStock)
{
    Rig rig;
    rig.far.answer("pos.saveProduct", Json::object());
    ASSERT_TRUE(rig.listed());
    choose(rig, 0, "action-edit");
    ProductDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = rig.window->findChild<ProductDialog *>()) != nullptr; }));
    EXPECT_EQ(testing::textOf(dialog, "dialog-title"), "Ubah produk");
    EXPECT_EQ(fieldIn(dialog, "product-price")->text(), "Rp 12.500");
    EXPECT_EQ(fieldIn(dialog, "product-barcode")->text(), "899100");
    // The opening stock field is missing from the edit dialog, and the draft then carries null for
    // it.
    EXPECT_EQ(fieldIn(dialog, "product-opening"), nullptr);
    testing::clickOn(dialog, "dialog-save");
    ASSERT_TRUE(rig.far.waitFor("pos.saveProduct", 1));
    const Json arguments = rig.far.received("pos.saveProduct")[0].arguments;
    const Json sent = arguments.contains("draft") ? arguments["draft"] : arguments;
    EXPECT_EQ(sent["id"], "p1");
    EXPECT_EQ(sent["price"], 12500);
    EXPECT_EQ(sent["barcode"], "899100");
    EXPECT_TRUE(sent["opening"].is_null());
}

// A row opens alike from the keyboard and through the accessibility interface: Return and the
// row's press action edit it, the menu key and its show-menu action open its menu (receive,
// count, (de)activate).
TEST(ProductsTab, RowsOpenByKeyboardAndThroughTheAccessibilityInterface)
{
    using Act = std::function<void(QListView *, int)>;
    // The key is captured by value because the returned function runs long after this call has
    // ended.
    const auto key = [](Qt::Key k) -> Act {
        return [k](QListView *list, int row) {
            list->setFocus();
            // Key events go to the current row, so the row must be made current before the key is
            // sent.
            list->setCurrentIndex(list->model()->index(row, 0));
            QTest::keyClick(list, k);
        };
    };
    const auto action = [](QString name) -> Act {
        return [name](QListView *list, int row) {
            // The row number serves directly as the accessible child index. The name check below
            // confirms that it is the intended row.
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list)->child(row);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->role(), QAccessible::ListItem);
            EXPECT_EQ(face->text(QAccessible::Name), "Teh botol");
            ASSERT_NE(face->actionInterface(), nullptr);
            face->actionInterface()->doAction(name);
        };
    };
    struct Case {
        const char *way;
        Act act;
        // True when the way should open the row's menu, false when it should open the edit dialog.
        bool menu;
    };
    const Case cases[] = {
        {"Return", key(Qt::Key_Return), false},
        {"menu key", key(Qt::Key_Menu), true},
        {"press action", action(QAccessibleActionInterface::pressAction()), false},
        {"show-menu action", action(QAccessibleActionInterface::showMenuAction()), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        Rig rig;
        ASSERT_TRUE(rig.listed());
        // Row 1 is "Teh botol", the inactive product, so these ways work on inactive rows as well.
        c.act(rig.tab()->list(), 1);
        if (c.menu) {
            ASSERT_TRUE(spinUntil([&] { return rig.tab()->menu() && rig.tab()->menu()->isVisible(); }));
            EXPECT_NE(rig.tab()->menu()->findChild<QAction *>("action-receive"), nullptr);
            rig.tab()->menu()->close();
        } else {
            ProductDialog *dialog = nullptr;
            ASSERT_TRUE(spinUntil([&] { return (dialog = rig.window->findChild<ProductDialog *>()) != nullptr; }));
            EXPECT_EQ(fieldIn(dialog, "product-name")->text(), "Teh botol");
        }
    }
}

// The quantity is sent together with the selected branch: 12 typed while b1 is selected gives
// branchId "b1" and qty 12.
TEST(ProductsTab, OpeningStockAboveZeroGoesToTheBranch)
{
    Rig rig;
    rig.far.answer("pos.saveProduct", Json::object());
    ASSERT_TRUE(rig.listed());
    testing::clickOn(rig.page, "new-product");
    ProductDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = rig.window->findChild<ProductDialog *>()) != nullptr; }));
    fieldIn(dialog, "product-name")->setText("Roti");
    fieldIn(dialog, "product-price")->setText("5000");
    fieldIn(dialog, "product-opening")->setText("12");
    testing::clickOn(dialog, "dialog-save");
    ASSERT_TRUE(rig.far.waitFor("pos.saveProduct", 1));
    const Json arguments = rig.far.received("pos.saveProduct")[0].arguments;
    const Json sent = arguments.contains("draft") ? arguments["draft"] : arguments;
    EXPECT_EQ(sent["opening"], (Json{{"branchId", "b1"}, {"qty", 12}}));
}

// A name made only of blanks counts as empty. The error shows at the field, and no save command
// goes out.
TEST(ProductsTab, RequiredFieldsKeepTheDialogOpen)
{
    Rig rig;
    ASSERT_TRUE(rig.listed());
    testing::clickOn(rig.page, "new-product");
    ProductDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = rig.window->findChild<ProductDialog *>()) != nullptr; }));
    fieldIn(dialog, "product-name")->setText("   ");
    testing::clickOn(dialog, "dialog-save");
    EXPECT_EQ(dialog->findChild<AppField *>(QStringLiteral("product-name"))->errorText(), "Wajib diisi");
    settle();
    EXPECT_TRUE(rig.far.received("pos.saveProduct").empty());
}

// The wanted state travels beside the product and is not written into it. The product still says
// active true, as it was read, while the separate value says false.
TEST(ProductsTab, DeactivateSendsTheProductAsReadWithActiveFalse)
{
    Rig rig;
    rig.far.answer("pos.setProductActive", Json::object());
    ASSERT_TRUE(rig.listed());
    choose(rig, 0, "action-toggle");
    ASSERT_TRUE(rig.far.waitFor("pos.setProductActive", 1));
    const Json sent = rig.far.received("pos.setProductActive")[0].arguments;
    EXPECT_EQ(sent["active"], false);
    EXPECT_EQ(sent["product"]["id"], "p1");
    EXPECT_EQ(sent["product"]["active"], true);
}

// A catalog file of the given text.
QByteArray fileOf(const char *text) { return QByteArray(text); }

// The zero stock of the second product does not exclude it: the dialog counts 2 products.
const char *kFileWithoutCashiers =
    R"({"v": 1, "products": [{"id": "a", "name": "A", "price": 1000, "stock": 3}, {"id": "b", "name": "B", "price": 2000, "stock": 0}]})";
// The cashier entries are empty objects, and the dialog still counts both.
const char *kFileWithCashiers =
    R"({"v": 1, "products": [{"id": "a", "name": "A", "price": 1000, "stock": 3}], "cashiers": [{}, {}]})";

void startImport(Rig &rig)
{
    testing::clickOn(rig.page, "catalog-menu");
    ASSERT_TRUE(spinUntil([&] { return rig.page->menu() != nullptr; }));
    rig.page->menu()->findChild<QAction *>(QStringLiteral("action-import"))->trigger();
    rig.page->menu()->close();
}

// Each case fails one stage later than the one before: the byte 0xff is not valid UTF-8, the
// second is text but not JSON, and the third is JSON with a product that lacks its name. Products
// are numbered from 1 in the message. No stage may reach the dialog or the command.
TEST(CatalogImport, UnreadableFilesShowTheReasonAndNoDialog)
{
    const struct {
        QByteArray bytes;
        const char *message;
    } cases[] = {{QByteArray("{\"v\": 1, \"products\": [\xff]}"), "File katalog tidak bisa dibaca: Not UTF-8 text"},
                 {QByteArray("not json"), "File katalog tidak bisa dibaca: Not JSON"},
                 {QByteArray(R"({"v": 1, "products": [{"id": "a"}]})"), "File katalog tidak bisa dibaca: Product 1: \"name\" is missing"}};
    for (const auto &c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.listed());
        rig.file = c.bytes;
        startImport(rig);
        ASSERT_TRUE(spinUntil([&] { return !rig.snack().isEmpty(); }));
        EXPECT_TRUE(rig.snack().startsWith(c.message)) << rig.snack().toStdString();
        EXPECT_EQ(rig.dialog(), nullptr);
        settle();
        EXPECT_TRUE(rig.far.received("pos.importCatalog").empty());
    }
}

// Collects the styled texts anywhere below the dialog, so the checks do not depend on how its
// lines are split into widgets.
QStringList dialogTexts(AppDialog *dialog)
{
    QStringList texts;
    for (auto *text : dialog->findChildren<StyledText *>())
        texts.append(text->text());
    return texts;
}

TEST(CatalogImport, DialogCountsProductsAndMentionsCashiersOnlyWhenThereAreSome)
{
    {
        Rig rig;
        ASSERT_TRUE(rig.listed());
        rig.file = fileOf(kFileWithoutCashiers);
        startImport(rig);
        ASSERT_TRUE(spinUntil([&] { return rig.dialog() != nullptr; }));
        // Joining with a separator lets one contains() search all texts without a match forming
        // across two of them.
        const QString all = dialogTexts(rig.dialog()).join('|');
        EXPECT_TRUE(all.contains("2 produk akan masuk katalog, dengan stok awalnya di cabang Bogor.")) << all.toStdString();
        EXPECT_FALSE(all.contains("kasir di file"));
        QTest::mouseClick(rig.dialog()->cancelButton(), Qt::LeftButton);
    }
    Rig rig;
    ASSERT_TRUE(rig.listed());
    rig.file = fileOf(kFileWithCashiers);
    startImport(rig);
    ASSERT_TRUE(spinUntil([&] { return rig.dialog() != nullptr; }));
    EXPECT_TRUE(dialogTexts(rig.dialog()).join('|').contains("2 kasir di file tidak diimpor"));
}

// The file holds 2 products but the Head answers 5, so the success message must take its count
// from the answer. The codes "conflict" and "unknown" have texts of their own, while "forbidden"
// falls through to the error's own text with code and message.
TEST(CatalogImport, OutcomesOfTheCommand)
{
    const struct {
        std::optional<Json> answer;
        const char *code;
        const char *message;
    } cases[] = {
        {Json{{"imported", 5}}, "", "5 produk diimpor."},
        {std::nullopt, "conflict", "Katalog sudah berisi produk. Impor hanya untuk katalog yang masih kosong."},
        {std::nullopt, "unknown", "Kepala toko ini belum bisa menerima impor. Perbarui kepala toko dulu."},
        {std::nullopt, "forbidden", "CallFailed(forbidden): Owners only"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        Rig rig;
        // A case without an answer is a refusal with the given code. Either is registered before
        // the import starts.
        if (c.answer)
            rig.far.answer("pos.importCatalog", *c.answer);
        else
            rig.far.refuse("pos.importCatalog", c.code, "Owners only");
        ASSERT_TRUE(rig.listed());
        rig.file = fileOf(kFileWithoutCashiers);
        startImport(rig);
        ASSERT_TRUE(spinUntil([&] { return rig.dialog() != nullptr; }));
        QTest::mouseClick(rig.dialog()->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !rig.snack().isEmpty(); }));
        EXPECT_TRUE(rig.snack().contains(c.message)) << rig.snack().toStdString();
        // Exactly one command is expected, so a refused import is not repeated.
        ASSERT_EQ(rig.far.received("pos.importCatalog").size(), 1u);
        EXPECT_EQ(rig.far.received("pos.importCatalog")[0].arguments["branchId"], "b1");
    }
}

} // namespace
} // namespace kuvra
