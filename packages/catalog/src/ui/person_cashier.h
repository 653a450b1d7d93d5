#pragma once

#include "catalog/domain/admin_records.h"

#include "ui/molecules/app_select.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class QCheckBox;

namespace kuvra {

class AppButton;
class AppField;
class CashierWatch;
class CatalogRepository;
class StyledText;

// The display name of a cashier role.
QString roleName(CashierRole role);

// The person's cashier record among all records: the first at the person's branch, else the
// first of theirs at any branch; none when they have none.
std::optional<AdminCashier> cashierOf(const QList<AdminCashier> &cashiers, const QString &personId,
                                      const std::optional<QString> &branchId);

// The cashier line of a person's page: whether the person is a cashier, and a button to make them
// one or change their role, PIN and active flag.
class PersonCashier final : public QWidget {
    Q_OBJECT
public:
    PersonCashier(QCoro::Task<std::shared_ptr<CatalogRepository>> repository, QString personId, QString personName,
                  std::optional<QString> branchId, bool active, QWidget *parent = nullptr);
    ~PersonCashier() override;

private:
    QCoro::Task<void> open(QCoro::Task<std::shared_ptr<CatalogRepository>> repository);
    QCoro::Task<void> edit(std::optional<AdminCashier> cashier);
    void refresh();

    QString personId_;
    QString personName_;
    std::optional<QString> branchId_;
    bool active_;
    std::shared_ptr<CatalogRepository> repository_;
    std::unique_ptr<CashierWatch> cashiers_;
    bool openFailed_ = false;
    bool loadFailed_ = false;
    std::optional<QList<AdminCashier>> list_;

    StyledText *state_;
    AppButton *button_;
};

// Makes a person a cashier (cashier none, person given) or changes a cashier. Closes with the
// draft, carrying the PIN as typed (none to keep the current one), or with nothing.
class CashierDialog final : public QWidget {
    Q_OBJECT
public:
    using Result = std::shared_ptr<std::optional<CashierDraft>>;

    CashierDialog(QList<AdminBranch> branches, std::optional<AdminCashier> cashier, std::optional<AdminPerson> person,
                  Result result, QWidget *parent = nullptr);

private:
    void save();

    std::optional<AdminCashier> cashier_;
    std::optional<QString> personId_;
    CashierRole role_;
    Result result_;
    AppSelect<CashierRole> *roleSelect_;
    AppField *pin_;
    QCheckBox *active_ = nullptr;
};

QCoro::Task<std::optional<CashierDraft>> showCashierDialog(QWidget *context, QList<AdminBranch> branches,
                                                           std::optional<AdminCashier> cashier,
                                                           std::optional<AdminPerson> person);

} // namespace kuvra
