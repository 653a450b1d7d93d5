#include "presence_prompt.h"

#include "sync/secret_bytes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kuvra::sigilbox {

const PresenceTexts &presenceTexts()
{
    static const PresenceTexts indonesian{
        "Pastikan ini Anda",
        "Masukkan kata sandi akun Anda untuk memakai kunci tanda tangan Anda.",
        "Kata sandi",
        "Kata sandi itu salah. Coba lagi.",
        "OK",
        "Batal",
    };
    static const PresenceTexts english{
        "Confirm it is you",
        "Enter your account password to use your signing key.",
        "Password",
        "That password is not right. Try again.",
        "OK",
        "Cancel",
    };
    return QLocale().language() == QLocale::Indonesian ? indonesian : english;
}

PresencePrompt::PresencePrompt(const QString &reason, QWidget *parent)
    : QDialog(parent),
      password_(new QLineEdit(this)),
      failure_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    const PresenceTexts &texts = presenceTexts();
    setWindowTitle(QString::fromUtf8(texts.title));
    setObjectName(QStringLiteral("presencePrompt"));

    auto *heading = new QLabel(QString::fromUtf8(texts.heading), this);
    heading->setWordWrap(true);
    auto *reasonLabel = new QLabel(reason, this);
    reasonLabel->setObjectName(QStringLiteral("presenceReason"));
    reasonLabel->setWordWrap(true);
    reasonLabel->setTextFormat(Qt::PlainText);
    reasonLabel->setVisible(!reason.isEmpty());

    password_->setObjectName(QStringLiteral("presencePassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(QString::fromUtf8(texts.password));
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    failure_->setObjectName(QStringLiteral("presenceFailure"));
    failure_->setVisible(false);
    buttons_->setObjectName(QStringLiteral("presenceButtons"));
    buttons_->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8(texts.confirm));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(texts.cancel));
    // The confirming button alone is filled, as the app's style draws a plain button.
    buttons_->button(QDialogButtonBox::Cancel)->setProperty("variant", QStringLiteral("outlined"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(reasonLabel);
    layout->addWidget(password_);
    layout->addWidget(failure_);
    layout->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &PresencePrompt::submit);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QByteArray PresencePrompt::takePassword()
{
    QString text = password_->text();
    password_->clear();
    QByteArray utf8 = text.toUtf8();
    wipe(text);
    return utf8;
}

void PresencePrompt::setChecking(bool checking)
{
    password_->setEnabled(!checking);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!checking);
}

void PresencePrompt::showFailure(const QString &text)
{
    failure_->setText(text);
    failure_->setVisible(true);
    password_->setFocus();
}

void PresencePrompt::submit()
{
    if (password_->text().isEmpty() || !password_->isEnabled())
        return;
    emit submitted();
}

} // namespace kuvra::sigilbox
