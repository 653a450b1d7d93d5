#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QSet>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kuvra {

class AppButton;
class AppField;
class AttendanceBackend;
class StyledText;

// Someone who may get a kiosk PIN: active and not an owner.
struct PinPerson {
    std::optional<QString> branch;
    QString id;
    QString name;
};

// What the PINs page shows: branch names by id, the people in the Head's order and the ids of
// those who have a PIN.
struct KioskPins {
    std::map<QString, QString> branches;
    std::vector<PinPerson> people;
    QSet<QString> withPin;
};

// Where a manager gives people without a phone a PIN for their branch's till, changes it or
// deletes it. The PIN goes to the Head inside a signed command and is kept nowhere on this
// device; the page changes when the Head's notice reloads it. Reads the attendance backend of its
// scope.
class KioskPinsPage final : public QWidget {
    Q_OBJECT
public:
    explicit KioskPinsPage(QWidget *parent = nullptr);

    // TypeError when an answer is not of the shape the page reads.
    static QCoro::Task<KioskPins> read(std::shared_ptr<AttendanceBackend> backend);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build(const KioskPins &pins);
    QCoro::Task<void> setPin(PinPerson person);
    // Sends one command; a refusal shows the Head's message while the page is on screen.
    QCoro::Task<void> say(QString command, nlohmann::json arguments);

    bool placed_ = false;
};

// Asks for one person's kiosk PIN: four to six digits, shown as typed.
class PinDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxLength = 6;

    explicit PinDialog(const QString &name, QWidget *parent = nullptr);

    QString pin() const;
    // The PIN is four to six digits 0 to 9 and nothing else.
    bool valid() const;

private:
    void refresh();

    AppField *pin_;
    StyledText *counter_;
    AppButton *save_;
};

} // namespace kuvra
