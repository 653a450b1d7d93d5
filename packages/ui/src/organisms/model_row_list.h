#pragma once

#include "ui/atoms/accessible_list.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace kuvra {

// One row of a long model/view list: a title, a subtitle under it and a text at its end (the
// widget rows of short lists are ListRow in ui).
struct ModelRow {
    QString title;
    QString subtitle;
    QString trailing;
    bool dimmed = false; // the title in the colour of disabled things
};

// Rows of a list view, replaced all at once.
class RowListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, TrailingRole, DimmedRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<ModelRow> rows);
    const QList<ModelRow> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ModelRow> rows_;
};

// Paints a ModelRow in the theme's text styles, at a fixed height so long lists lay out at once.
class RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(QWidget *themed, bool withMenu = false, QObject *parent = nullptr);

    static constexpr int kHeight = 60;
    static constexpr int kMenuWidth = 44;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QWidget *themed_;
    bool withMenu_;
};

// Sets view up as a plain, frameless list with uniform row heights over model, whose rows read
// whole to assistive technology (the title, then the subtitle and the end text) and do what
// actions say: a row opens as Return on it does (Space does the same, unless typed within a
// type-ahead search), and with a menu its end draws one, which the menu key opens.
void setUpRowList(QListView *view, RowListModel *model, RowActions actions);
// A new QListView set up so.
QListView *makeRowList(QWidget *parent, RowListModel *model, RowActions actions = RowActions::none);

} // namespace kuvra
