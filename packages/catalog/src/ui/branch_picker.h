#pragma once

#include "catalog/domain/admin_records.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kuvra {

class AppSelectBase;

// The branch with id, else the first of branches; none only when branches is empty.
std::optional<AdminBranch> pickBranch(const QList<AdminBranch> &branches, const std::optional<QString> &id);

// The branch a page works on: its name alone when there is nothing to choose, else a drop-down of
// the branch names in the list's order.
class BranchPicker final : public QWidget {
    Q_OBJECT
public:
    BranchPicker(QList<AdminBranch> branches, AdminBranch selected, std::function<void(const QString &)> onChanged,
                 QWidget *parent = nullptr);

    // The drop-down, when there are two branches or more.
    AppSelectBase *select() const { return select_; }

private:
    AppSelectBase *select_ = nullptr;
};

} // namespace kuvra
