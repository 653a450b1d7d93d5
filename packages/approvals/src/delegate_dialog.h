#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>

#include <optional>

namespace kuvra {
class AppButton;
class AppField;
} // namespace kuvra

namespace kuvra::approvals {

// A local date as the year in plain digits, "-", the month and the day in two digits each.
QString dayText(const QDate &date);

// Names another approver to decide in the user's place for a period, for every flow or one. The
// delegation goes as the signed command "approval.saveDelegate"; the dates go as typed, for the
// Head to judge. Closes after a successful send and stays, as the user left it, after a failure.
// Open it through inSection.
class DelegateDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DelegateDialog(QWidget *parent = nullptr);

    QCoro::Task<void> save();

    // Builds the content when first shown, once the dialog sits in the section.
    void setVisible(bool visible) override;

private:
    void build();

    std::optional<QString> delegate_;
    std::optional<QString> flow_;
    AppField *from_ = nullptr;
    AppField *until_ = nullptr;
    AppField *reason_ = nullptr;
    AppButton *save_ = nullptr;
    bool built_ = false;
};

} // namespace kuvra::approvals
