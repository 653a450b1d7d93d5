/*
 * Builds a parentless page, so the caller has to take it over or delete it; the content and the
 * layout hang on the page and go with it.
 */
#include "plain_page.h"

#include "kuvra_app/app_strings.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/organisms/app_empty_state.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kuvra {

QWidget *makePlainPage(const QString &objectName, char16_t icon, const QString &title, const QString &message)
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    page->setWindowTitle(appStrings().current().appTitle);
    page->setAutoFillBackground(true);
    applyTheme(page, BrandThemeMaterialX::light());
    auto *content = new AppEmptyState(icon, title, message, QString(), {}, page);
    content->setObjectName(QStringLiteral("plain-page-content"));
    content->setAccessibleName(title);
    content->setAccessibleDescription(message);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    // Equal stretches above and below keep the content in the middle of whatever height the page
    // is given.
    layout->addStretch(1);
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace kuvra
