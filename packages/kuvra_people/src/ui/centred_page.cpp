/*
 * Builds parentless placeholder pages whose content is held in the middle by equal stretches above
 * and below, so the caller has to give each returned page an owner.
 */
#include "centred_page.h"

#include "theme/material/app_theme.h"
#include "ui/atoms/styled_text.h"

#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace kuvra {

QWidget *progressPage(const char *objectName)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(objectName));
    auto *layout = new QVBoxLayout(page);
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 0 puts the bar into its busy state, which moves without claiming any
    // progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    layout->addStretch(1);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget *centredPage(const char *objectName, const QString &title, const QString &text, QWidget *control)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(objectName));
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->addStretch(1);
    // An empty title creates no label, so neither a blank line nor its 16 pixels of spacing is
    // left above the text.
    if (!title.isEmpty()) {
        auto *heading = new StyledText(title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
        heading->setObjectName(QStringLiteral("title"));
        heading->setAlignment(Qt::AlignHCenter);
        heading->setMaximumWidth(480);
        layout->addWidget(heading, 0, Qt::AlignHCenter);
    }
    auto *body = new StyledText(text, [](const AppTheme &theme) { return theme.textTheme.bodyMedium; });
    body->setObjectName(QStringLiteral("text"));
    body->setAlignment(Qt::AlignHCenter);
    body->setMaximumWidth(480);
    layout->addWidget(body, 0, Qt::AlignHCenter);
    // The layout makes the page the control's parent, so the control is deleted along with the
    // page.
    if (control)
        layout->addWidget(control, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace kuvra
