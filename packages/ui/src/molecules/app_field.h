#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace kuvra {

class StyledText;

// A caption over a text field, with an optional hint and error text. The caption turns to the
// error colour while an error shows. One line edits in a line edit, more in a plain text edit of
// maxLines lines. The caption is the field's accessible name.
class AppField final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint;
        QString errorText;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        bool obscureText = false;
        bool enabled = true;
        bool autofocus = false;
        int maxLines = 1;
        std::function<void(const QString &)> onChanged;
        std::function<void(const QString &)> onSubmitted;
    };

    AppField(const QString &label, Options options, QWidget *parent = nullptr);
    explicit AppField(const QString &label, QWidget *parent = nullptr) : AppField(label, Options(), parent) {}

    QString text() const;
    void setText(const QString &text);
    const QString &label() const { return label_; }
    // A form whose field changes meaning (a reason, then optional comments) relabels it in place,
    // keeping what was typed.
    void setLabel(const QString &label);
    const QString &errorText() const { return errorText_; }
    void setErrorText(const QString &errorText);
    void setFieldEnabled(bool enabled);

    // The editing widget: a QLineEdit, or a QPlainTextEdit when maxLines is above 1.
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return line_; }
    QPlainTextEdit *textEdit() const { return text_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showError();

    QString label_;
    QString errorText_;
    StyledText *caption_;
    StyledText *error_;
    QWidget *errorRow_;
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    std::function<void(const QString &)> onChanged_;
    std::function<void(const QString &)> onSubmitted_;
    bool autofocus_;
    bool settingText_ = false;
};

} // namespace kuvra
