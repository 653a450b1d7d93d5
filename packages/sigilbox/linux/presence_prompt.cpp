#include "presence_prompt.h"

#include "sync/secret_bytes.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kuvra::sigilbox {
namespace {

// Wide enough for the explanation in a few lines, narrow enough for the smallest window.
constexpr int kWidth = 420;

// The app's style sheet picks a button's look by its "variant" when it polishes the button; one
// polished (or measured) before the property was set keeps the filled look until polished again.
void setVariant(QPushButton *button, const QString &variant)
{
    button->setProperty("variant", variant);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace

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

    // The title shows inside the prompt as well: no window manager may draw it.
    auto *title = new QLabel(QString::fromUtf8(texts.title), this);
    title->setObjectName(QStringLiteral("presenceTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *heading = new QLabel(QString::fromUtf8(texts.heading), this);
    heading->setObjectName(QStringLiteral("presenceHeading"));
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
    failure_->setWordWrap(true);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setVisible(false);
    buttons_->setObjectName(QStringLiteral("presenceButtons"));
    QPushButton *confirm = buttons_->button(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons_->button(QDialogButtonBox::Cancel);
    confirm->setObjectName(QStringLiteral("presenceConfirm"));
    cancel->setObjectName(QStringLiteral("presenceCancel"));
    confirm->setText(QString::fromUtf8(texts.confirm));
    cancel->setText(QString::fromUtf8(texts.cancel));
    // Words alone, as on the app's other buttons: the toolkit's stock icons look like emoji.
    confirm->setIcon(QIcon());
    cancel->setIcon(QIcon());
    // The confirming button alone is filled, as the app's style draws a plain button.
    setVariant(cancel, QStringLiteral("outlined"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(heading);
    layout->addWidget(reasonLabel);
    layout->addWidget(password_);
    layout->addWidget(failure_);
    layout->addWidget(buttons_);
    // The prompt's size is fitHeight's alone: a failure that shows adds lines, and the window
    // grows with them instead of squeezing its texts and buttons.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    fitHeight();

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
    // Read with the field, where the focus returns, and announced as it appears.
    password_->setAccessibleDescription(text);
    fitHeight();
    password_->setFocus();
    QAccessibleEvent alert(failure_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void PresencePrompt::fitHeight()
{
    QLayout *box = layout();
    box->invalidate();
    box->activate();
    const int height = box->hasHeightForWidth() ? box->totalHeightForWidth(kWidth) : box->totalSizeHint().height();
    setFixedSize(kWidth, std::max(height, box->totalMinimumSize().height()));
}

void PresencePrompt::submit()
{
    if (password_->text().isEmpty() || !password_->isEnabled())
        return;
    emit submitted();
}

} // namespace kuvra::sigilbox
