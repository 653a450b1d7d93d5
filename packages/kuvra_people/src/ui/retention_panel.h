#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kuvra {

class AppButton;
class ListRow;
class ShellLink;
class StyledText;
template<typename T> class AppSelect;

namespace phone {

class TopicWatch;

// A retention period: a whole number of months or years, or none to keep everything.
struct Period {
    std::optional<int> value;
    bool operator==(const Period &) const = default;
};

// How long the company keeps attendance and the data of staff who left, as the Head holds it.
// Takes no room until the Head's setting has been read; reads again on every "retention" change.
class Retention final : public QWidget {
    Q_OBJECT
public:
    explicit Retention(std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);
    ~Retention() override;

private:
    QCoro::Task<void> read();
    QCoro::Task<void> edit();
    void present();

    std::shared_ptr<ShellLink> link_;
    std::optional<nlohmann::json> status_;
    ListRow *tile_ = nullptr;
    StyledText *pending_;
    std::unique_ptr<TopicWatch> watch_;
};

// Changes the retention periods: every choice asks the Head what it would delete now, and Save
// sets both periods. Closes its modal with true once saved, false when cancelled.
class RetentionDialog final : public QWidget {
    Q_OBJECT
public:
    RetentionDialog(std::shared_ptr<ShellLink> link, std::optional<int> attendanceMonths,
                    std::optional<int> leaversYears, QWidget *parent = nullptr);

    // The fixed choices, with an outside current value added in its place so that it stays
    // chosen until the owner picks another.
    static QList<Period> attendanceChoices(std::optional<int> current);
    static QList<Period> leaverChoices(std::optional<int> current);

private:
    nlohmann::json args() const;
    void pick(Period months, Period years);
    QCoro::Task<void> preview(std::uint64_t preview);
    QCoro::Task<void> save();
    void setSaving(bool saving);

    std::shared_ptr<ShellLink> link_;
    Period months_;
    Period years_;
    std::uint64_t previews_ = 0;
    bool saving_ = false;
    AppSelect<Period> *attendance_;
    AppSelect<Period> *leavers_;
    QVBoxLayout *preview_;
    AppButton *cancel_;
    AppButton *save_;
};

} // namespace phone
} // namespace kuvra
