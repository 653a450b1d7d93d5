#include "presence_prompt.h"

#include "sync/secret_bytes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kuvra::sigilbox {

PresencePrompt::PresencePrompt(const QString &reason, QWidget *parent)
    : QDialog(parent),
      password_(new QLineEdit(this)),
      failure_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Confirm it is you"));
    setObjectName(QStringLiteral("presencePrompt"));

    auto *heading = new QLabel(tr("Enter your account password to use your signing key."), this);
    heading->setWordWrap(true);
    auto *reasonLabel = new QLabel(reason, this);
    reasonLabel->setObjectName(QStringLiteral("presenceReason"));
    reasonLabel->setWordWrap(true);
    reasonLabel->setTextFormat(Qt::PlainText);
    reasonLabel->setVisible(!reason.isEmpty());

    password_->setObjectName(QStringLiteral("presencePassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    failure_->setObjectName(QStringLiteral("presenceFailure"));
    failure_->setVisible(false);
    buttons_->setObjectName(QStringLiteral("presenceButtons"));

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
