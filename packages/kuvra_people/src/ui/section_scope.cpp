/*
 * Builds a section's page late, on the first show or the first call to page(), inside a child of
 * the provider scope found from the parent widget.
 */
#include "section_scope.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"

#include <QVBoxLayout>

namespace kuvra {

SectionScope::SectionScope(Overrides overrides, Build build, QWidget *parent)
    : QWidget(parent), overrides_(std::move(overrides)), build_(std::move(build))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QWidget *SectionScope::page()
{
    if (page_)
        return page_;
    if (!parentWidget())
        throw StateError("No provider scope above this widget");
    // The lookup starts at the parent, because this widget has no scope of its own until the
    // attach below.
    auto scope = ProviderScope::sharedOf(parentWidget())->child();
    if (overrides_)
        overrides_(*scope);
    ProviderScope::attach(this, scope);
    page_ = build_(*scope);
    layout()->addWidget(page_);
    return page_;
}

void SectionScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    page();
}

} // namespace kuvra
