#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDialog>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace kuvra {
class AppButton;
class StyledText;
} // namespace kuvra

namespace kuvra::people {

// The two steps of enrolling a phone: side by side from 480 pixels across, else one above the
// other.
class EnrolSteps final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideBySideFrom = 480;

    EnrolSteps(QWidget *install, QWidget *enrol, QWidget *parent = nullptr);
    bool sideBySide() const { return sideBySide_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool sideBySide);

    QWidget *install_;
    QWidget *enrol_;
    QGridLayout *grid_;
    bool sideBySide_ = false;
};

// Hands a person's enrolment code to their phone: a QR code of the app's page, a QR code of the
// code, the code and its join link to copy and, on request, a short code to type. The codes are
// credentials: they are shown and copied, never written anywhere else.
class EnrolPhoneDialog final : public QDialog {
    Q_OBJECT
public:
    // Sends "people.joinCode" for the person and gives the Head's answer.
    using ShortCodeRequest = std::function<QCoro::Task<nlohmann::json>()>;

    struct ShortCode {
        QString code;
        QDateTime until;
    };

    EnrolPhoneDialog(QString name, QString code, ShortCodeRequest askShortCode, QWidget *parent = nullptr);

    const std::optional<ShortCode> &shortCode() const { return short_; }
    bool busy() const { return busy_; }
    bool noShortCodes() const { return noShortCodes_; }

    // Asks the Head for a short code and shows it, or that there are none.
    QCoro::Task<void> askShort();

private:
    void showShortCodePart();
    void copy(const QString &text);

    QString name_;
    QString code_;
    ShortCodeRequest askShortCode_;
    std::optional<ShortCode> short_;
    bool busy_ = false;
    bool noShortCodes_ = false;
    QVBoxLayout *shortPart_;
    QLabel *shortCodeLabel_ = nullptr;
    StyledText *shortCodeText_ = nullptr;
    StyledText *noShortCodesText_ = nullptr;
    AppButton *askButton_ = nullptr;
};

// The address of the app's download page.
QString appPageLink();

// A time of day as the current language writes it (English by the locale's 12- or 24-hour clock).
QString timeOfDay(const QDateTime &moment);

EnrolPhoneDialog *openEnrolPhoneDialog(QWidget *context, QString name, QString code,
                                       EnrolPhoneDialog::ShortCodeRequest askShortCode);

} // namespace kuvra::people
