#pragma once

#include "core/dialogs/modal_sheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kuvra {

class StyledText;
class TapTarget;

// The untyped part of AppSelect: the caption, the field and the option sheet, working on option
// indices.
class AppSelectBase : public QWidget {
    Q_OBJECT
public:
    const QString &label() const { return label_; }
    const QString &placeholder() const { return placeholder_; }
    // The text the field shows: the value's, or the placeholder while there is none.
    QString shownText() const;
    bool showsPlaceholder() const { return !hasValue(); }
    TapTarget *field() const { return field_; }

    // Opens the option sheet over the window (what a tap on the field does).
    void open();
    // The sheet while it shows.
    ModalSheet *sheet() const { return sheet_; }

protected:
    AppSelectBase(const QString &label, const QString &placeholder, QWidget *parent);

    virtual int optionCount() const = 0;
    virtual QString optionText(int index) const = 0;
    virtual bool isValue(int index) const = 0;
    virtual bool hasValue() const = 0;
    virtual QString valueText() const = 0;
    virtual void pick(int index) = 0;
    // Call after the value or the options change.
    void refresh();

private:
    QString label_;
    QString placeholder_;
    StyledText *caption_;
    TapTarget *field_;
    QPointer<ModalSheet> sheet_;
};

// A captioned field that shows the chosen option and, when tapped, offers every option in a
// bottom sheet at most 75 % of the window high. Picking an option closes the sheet and reports
// it, even when it is the one already chosen; the value itself is the screen's to set.
template<typename T>
class AppSelect final : public AppSelectBase {
public:
    AppSelect(std::optional<T> value, QList<T> options, std::function<void(const T &)> onChanged, const QString &label,
              std::function<QString(const T &)> labelOf, const QString &placeholder, QWidget *parent = nullptr)
        : AppSelectBase(label, placeholder, parent), value_(std::move(value)), options_(std::move(options)),
          onChanged_(std::move(onChanged)), labelOf_(std::move(labelOf))
    {
        refresh();
    }

    const std::optional<T> &value() const { return value_; }
    void setValue(std::optional<T> value)
    {
        value_ = std::move(value);
        refresh();
    }
    const QList<T> &options() const { return options_; }
    void setOptions(QList<T> options)
    {
        options_ = std::move(options);
        refresh();
    }

protected:
    int optionCount() const override { return static_cast<int>(options_.size()); }
    QString optionText(int index) const override { return labelOf_(options_.at(index)); }
    bool isValue(int index) const override { return value_ && *value_ == options_.at(index); }
    bool hasValue() const override { return value_.has_value(); }
    QString valueText() const override { return value_ ? labelOf_(*value_) : QString(); }
    void pick(int index) override
    {
        if (index < 0 || index >= options_.size() || !onChanged_)
            return;
        // The handler may replace the options; hand it its own copy.
        const T picked = options_.at(index);
        onChanged_(picked);
    }

private:
    std::optional<T> value_;
    QList<T> options_;
    std::function<void(const T &)> onChanged_;
    std::function<QString(const T &)> labelOf_;
};

} // namespace kuvra
