/*
 * Builds a caption, an editor and an error row in one column and forwards the editor's changes and
 * submissions to the caller's callbacks. The constructor makes exactly one of the two editors, and
 * the other pointer stays null for the field's lifetime; the methods choose by testing those
 * pointers. errorText_ is the single source of the error state, and showError carries it to the
 * caption, the editor and the error row.
 */
#include "app_field.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace kuvra {
namespace {

constexpr int kCaptionGap = 6;
constexpr int kErrorGap = 4;
constexpr double kCaptionPixels = 12.5;

} // namespace

AppField::AppField(const QString &label, Options options, QWidget *parent)
    : QWidget(parent), label_(label), errorText_(options.errorText), onChanged_(std::move(options.onChanged)),
      onSubmitted_(std::move(options.onSubmitted)), autofocus_(options.autofocus)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The colour is worked out from errorText_ each time the style is asked for, so a repaint is
    // enough to change it.
    caption_ = new StyledText(label, [this](const AppTheme &theme) {
        const QColor color = errorText_.isEmpty() ? theme.scheme.onSurface : theme.scheme.error;
        return scaledTo(theme.textTheme.bodySmall, kCaptionPixels).withWeight(600).withColor(color);
    }, this);
    caption_->setObjectName(QStringLiteral("caption"));
    layout->addWidget(caption_);
    layout->addSpacing(kCaptionGap);

    const TextStyle body = controlTheme(this).textTheme.bodyMedium;
    if (options.maxLines > 1) {
        text_ = new QPlainTextEdit(this);
        text_->setPlaceholderText(options.hint);
        text_->setFont(body.font());
        // Tab moves on to the next control instead of typing a tab into the text.
        text_->setTabChangesFocus(true);
        const double lines = options.maxLines * body.lineHeight;
        // Three lines of height 20 give 60 + 28 = 88 pixels. The height is fixed, so longer text
        // scrolls.
        text_->setFixedHeight(static_cast<int>(std::ceil(lines + 2 * 14)));
        connect(text_, &QPlainTextEdit::textChanged, this, [this] {
            if (onChanged_)
                onChanged_(text_->toPlainText());
        });
    } else {
        line_ = new QLineEdit(this);
        line_->setPlaceholderText(options.hint);
        line_->setFont(body.font());
        line_->setEchoMode(options.obscureText ? QLineEdit::Password : QLineEdit::Normal);
        // Every change but setText's is the user's: typed, pasted or set through the
        // accessibility interface, which sets the text rather than editing it.
        connect(line_, &QLineEdit::textChanged, this, [this](const QString &text) {
            // settingText_ is true only while setText runs on the line edit.
            if (!settingText_ && onChanged_)
                onChanged_(text);
        });
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            if (onSubmitted_)
                onSubmitted_(line_->text());
        });
    }
    QWidget *edit = editor();
    edit->setObjectName(QStringLiteral("editor"));
    edit->setInputMethodHints(options.keyboardType);
    edit->setAccessibleName(label);
    edit->setEnabled(options.enabled);
    // Focus given to the field as a whole lands in the editor.
    setFocusProxy(edit);
    layout->addWidget(edit);

    error_ = new StyledText(QString(), [](const AppTheme &theme) {
        return theme.textTheme.bodySmall.withColor(theme.scheme.error);
    }, this);
    error_->setObjectName(QStringLiteral("error"));
    // The gap above the error is this row's own margin, so hiding the row removes the gap along
    // with the text.
    errorRow_ = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, kErrorGap, 0, 0);
    errorLayout->addWidget(error_);
    layout->addWidget(errorRow_);
    // Comes last because it touches the caption, the editor and the error row, which must all
    // exist. It also shows an error passed in the options.
    showError();
}

QWidget *AppField::editor() const { return line_ ? static_cast<QWidget *>(line_) : text_; }

void AppField::setLabel(const QString &label)
{
    label_ = label;
    caption_->setText(label);
    editor()->setAccessibleName(label);
}

QString AppField::text() const { return line_ ? line_->text() : text_->toPlainText(); }

void AppField::setText(const QString &text)
{
    if (line_) {
        // QLineEdit emits textChanged before its setText returns, so the flag is up when the
        // handler runs. The rollback restores the earlier value when the scope ends, even if a
        // nested call also set it.
        const QScopedValueRollback<bool> setting(settingText_, true);
        line_->setText(text);
    }
    else
        text_->setPlainText(text);
}

void AppField::setErrorText(const QString &errorText)
{
    errorText_ = errorText;
    showError();
}

void AppField::setFieldEnabled(bool enabled) { editor()->setEnabled(enabled); }

void AppField::showError()
{
    const bool error = !errorText_.isEmpty();
    error_->setText(errorText_);
    errorRow_->setVisible(error);
    QWidget *edit = editor();
    edit->setProperty("error", error);
    // Assistive technology gets the error as the editor's description; an empty text clears it.
    edit->setAccessibleDescription(errorText_);
    if (text_) {
        // Multi-line fields take their outline from the style sheet, which knows no error state.
        const QColor outline = controlTheme(this).components.field.error.color;
        // An empty sheet drops the override, and the outline returns to the inherited style.
        text_->setStyleSheet(error ? QStringLiteral("QPlainTextEdit { border-color: %1; }").arg(outline.name()) : QString());
    }
    // The caption's text is unchanged, so nothing else would repaint it in its new colour.
    caption_->update();
    edit->update();
}

void AppField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Cleared on first use: only the first show takes the focus, and hiding and showing the field
    // again leaves it where it is.
    if (std::exchange(autofocus_, false))
        editor()->setFocus(Qt::OtherFocusReason);
}

} // namespace kuvra
