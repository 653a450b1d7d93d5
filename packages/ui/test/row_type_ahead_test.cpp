#include "ui/organisms/model_row_list.h"
#include "ui/section/long_list.h"
#include "ui/section/section_list.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kuvra {
namespace {

// "Ice t" passes "Ice cream" on the way to "Ice tea": a Space that opened a row, or one left out
// of the search, would end on the first.
// The last two, in Adlam letters (two UTF-16 units each), pass each other the same way.
const QString kAdlamFirst = QStringLiteral("\U0001E900\U0001E924\U0001E922 \U0001E926\U0001E92E");
const QString kAdlamSecond = QStringLiteral("\U0001E900\U0001E924\U0001E922 \U0001E93C\U0001E92D");
const QStringList kProducts = {QStringLiteral("Kopi"), QStringLiteral("Ice cream"), QStringLiteral("Ice tea"), kAdlamFirst,
                               kAdlamSecond};

// Types text into widget quickly, one key per character as a keyboard gives it: a character of
// two UTF-16 units is one key's text.
void typeText(QWidget *widget, const QString &text)
{
    for (const uint point : text.toUcs4()) {
        const Qt::Key key = point == ' ' ? Qt::Key_Space
                            : point < 128 ? Qt::Key(QChar::toUpper(char32_t(point)))
                                          : Qt::Key_unknown;
        const char32_t character = point;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString::fromUcs4(&character, 1), Qt::NoModifier);
    }
}

// A shown, focused list of kProducts of one kind, recording the rows it opens.
struct ShownList {
    std::unique_ptr<QWidget> window;
    QListView *list = nullptr;
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
};

using MakeList = std::function<QListView *(QWidget *parent, std::shared_ptr<QStringList> opened)>;

QListView *modelRows(QWidget *parent, std::shared_ptr<QStringList> opened)
{
    auto *model = new RowListModel(parent);
    QList<ModelRow> rows;
    for (const QString &name : kProducts)
        rows.append({name, QStringLiteral("Minuman"), QStringLiteral("Rp 18.000")});
    model->setRows(rows);
    QListView *view = makeRowList(parent, model, RowActions::press);
    QObject::connect(view, &QListView::activated, view,
                     [opened](const QModelIndex &index) { opened->append(index.data().toString()); });
    return view;
}

QListView *longRows(QWidget *, std::shared_ptr<QStringList> opened)
{
    return longList(
        int(kProducts.size()),
        [opened](int row) -> QWidget * {
            auto *shown = new ListRow(kProducts.at(row), QStringLiteral("Minuman"));
            shown->setOnTap([opened, row] { opened->append(kProducts.at(row)); });
            return shown;
        },
        [](int row) { return kProducts.at(row); });
}

ShownList show(const MakeList &make)
{
    ShownList shown;
    shown.window = std::make_unique<QWidget>();
    applyTheme(shown.window.get(), BrandThemeMaterialX::light());
    auto *layout = new QVBoxLayout(shown.window.get());
    shown.list = make(shown.window.get(), shown.opened);
    layout->addWidget(shown.list);
    shown.window->resize(400, 400);
    shown.window->show();
    shown.window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(shown.window.get()));
    shown.list->setFocus();
    shown.list->setCurrentIndex(shown.list->model()->index(0, 0));
    return shown;
}

// A click on the first row: on its widget in a long list, on the painted row in a model list.
void clickFirstRow(QListView *list)
{
    if (auto *longOne = qobject_cast<LongList *>(list))
        QTest::mouseClick(longOne->rowWidget(0), Qt::LeftButton);
    else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
}

// Both list kinds: a Space typed within a type-ahead search goes on with the search; on its own,
// Space opens the current row, as Return does.
TEST(RowTypeAhead, SpaceGoesOnWithASearchAndOpensARowOnItsOwn)
{
    struct Case {
        const char *what;
        bool clicked;    // the first row was clicked first (and what that opened is left out)
        QString typed;   // typed quickly, as one search
        int row;         // the current row before the last key (chosen when nothing is typed)
        int lastKey;     // pressed after what is typed; 0 for none
        QString endsOn;  // the current row's text at the end
        QStringList opened;
    };
    const Case cases[] = {
        {"a name holding a space is searched whole", false, QStringLiteral("Ice t"), 2, 0, "Ice tea", {}},
        {"...and Return then opens it", false, QStringLiteral("Ice t"), 2, Qt::Key_Return, "Ice tea", {"Ice tea"}},
        {"...and so after a click on a row", true, QStringLiteral("Ice t"), 2, Qt::Key_Return, "Ice tea", {"Ice tea"}},
        {"...also after a letter of two UTF-16 units", false, kAdlamSecond, 4, 0, kAdlamSecond, {}},
        {"Space on its own opens the current row", false, QString(), 1, Qt::Key_Space, "Ice cream", {"Ice cream"}},
        {"Return opens the current row", false, QString(), 0, Qt::Key_Return, "Kopi", {"Kopi"}},
    };
    const std::pair<const char *, MakeList> kinds[] = {{"model rows", modelRows}, {"long list", longRows}};
    for (const auto &[kind, make] : kinds) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.what);
            ShownList shown = show(make);
            if (c.clicked) {
                clickFirstRow(shown.list);
                shown.opened->clear();
            }
            // Keys go where the keyboard is, as a person's do.
            if (c.typed.isEmpty())
                shown.list->setCurrentIndex(shown.list->model()->index(c.row, 0));
            else
                typeText(QApplication::focusWidget(), c.typed);
            EXPECT_EQ(shown.list->currentIndex().row(), c.row);
            if (c.lastKey != 0)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(c.lastKey));
            EXPECT_EQ(shown.list->currentIndex().data().toString(), c.endsOn);
            EXPECT_EQ(*shown.opened, c.opened);
        }
    }
}

} // namespace
} // namespace kuvra
