/*
 * Chooses the branch a page works on and shows it as plain text or as a drop-down. pickBranch()
 * settles the starting branch, and BranchPicker then reports each choice by id through onChanged.
 * It keeps no current branch of its own, so the owner has to store the id.
 */
#include "branch_picker.h"

#include "catalog_strings.h"

#include "ui/atoms/styled_text.h"
#include "ui/atoms/tap_target.h"
#include "ui/molecules/app_select.h"

#include "theme/material/app_theme.h"

#include <QHBoxLayout>

namespace kuvra {

std::optional<AdminBranch> pickBranch(const QList<AdminBranch> &branches, const std::optional<QString> &id)
{
    if (branches.isEmpty())
        return std::nullopt;
    // With branches A and B, the id B gives B; an unknown id C falls through to A, just as no id
    // does.
    if (id) {
        for (const AdminBranch &branch : branches)
            if (branch.id == *id)
                return branch;
    }
    return branches.first();
}

BranchPicker::BranchPicker(QList<AdminBranch> branches, AdminBranch selected,
                           std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // select_ stays null on this path and onChanged is never called.
    if (branches.size() < 2) {
        auto *name = new StyledText(selected.name, [](const AppTheme &theme) {
            return theme.textTheme.titleSmall.withColor(theme.scheme.onSurface);
        }, this);
        name->setObjectName(QStringLiteral("branch-name"));
        name->setSingleLine(true);
        name->setAccessibleName(catalogStrings().current().branch.arg(selected.name));
        layout->addWidget(name);
        return;
    }
    auto *select = new AppSelect<AdminBranch>(
        selected, std::move(branches),
        [onChanged = std::move(onChanged)](const AdminBranch &branch) {
            // An empty callback is allowed; the choice is then not reported.
            if (onChanged)
                onChanged(branch.id);
        },
        QString(), [](const AdminBranch &branch) { return branch.name; }, QString(), this);
    select->setObjectName(QStringLiteral("branch-select"));
    // The field shows the name alone; read aloud it says what the name stands for.
    select->field()->setAccessibleName(catalogStrings().current().branch.arg(selected.name));
    select->setMinimumWidth(180);
    select_ = select;
    layout->addWidget(select);
}

} // namespace kuvra
