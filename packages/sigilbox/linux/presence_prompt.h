#pragma once

#include <QByteArray>
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace kuvra::sigilbox {

// The texts of the prompt in one language.
struct PresenceTexts {
    const char *title;
    const char *heading;
    const char *password; // the field, as assistive technology reads it
    const char *wrongPassword;
    const char *confirm;
    const char *cancel;
};

// The prompt's texts in the language of the default locale, which the app sets to its own:
// Indonesian for Indonesian, English otherwise.
const PresenceTexts &presenceTexts();

// The window that asks for the account password before a protected key signs. Submitting
// keeps it open: the caller checks the password and then either closes it or shows a failure.
class PresencePrompt final : public QDialog {
    Q_OBJECT

public:
    explicit PresencePrompt(const QString &reason, QWidget *parent = nullptr);

    // The typed password as UTF-8; the field is emptied. The caller wipes the bytes.
    QByteArray takePassword();
    void setChecking(bool checking);
    void showFailure(const QString &text);
    // The failure of a password that is not the account's.
    void showWrongPassword() { showFailure(QString::fromUtf8(presenceTexts().wrongPassword)); }

signals:
    void submitted();

private:
    void submit();
    // Sizes the prompt to what it shows at its fixed width: every line and button whole.
    void fitHeight();

    QLineEdit *password_;
    QLabel *failure_;
    QDialogButtonBox *buttons_;
};

} // namespace kuvra::sigilbox
