#pragma once

#include <QByteArray>
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace kuvra::sigilbox {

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

signals:
    void submitted();

private:
    void submit();

    QLineEdit *password_;
    QLabel *failure_;
    QDialogButtonBox *buttons_;
};

} // namespace kuvra::sigilbox
