/*
 * Builds the common frame of a page: an optional title bar that stays in place and, beneath it, a
 * vertically scrolling column of limited width. The returned page has no parent, so the caller
 * takes ownership of it; column is reparented into the page and lives as long as it does.
 */
#include "kuvra_people/ui/page_column.h"

#include "ui/atoms/styled_text.h"

#include "theme/material/app_theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra {

QWidget *pageWithTitle(const QString &name, const QString &title, QWidget *column)
{
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    if (!title.isEmpty()) {
        auto *bar = new QWidget;
        auto *barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(20, 14, 20, 14);
        auto *titleText = new StyledText(title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
        titleText->setObjectName(name + QStringLiteral("-title"));
        titleText->setSingleLine(true);
        barLayout->addWidget(titleText);
        outer->addWidget(bar);
    }

    // The column has the only stretch factor, so it takes the full width up to its maximum and the
    // two side stretches share the rest: a viewport 800 wide gives the column 560 and leaves 120
    // on each side.
    column->setMaximumWidth(kPageColumnWidth);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();

    auto *area = new QScrollArea;
    area->setObjectName(name + QStringLiteral("-scroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    outer->addWidget(area, 1);
    return page;
}

} // namespace kuvra
