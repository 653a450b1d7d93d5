#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace kuvra {

struct AppTheme;

// A circle with a person's initials, coloured by one of four pairs that the name alone decides.
class AppAvatar final : public QWidget {
    Q_OBJECT
public:
    explicit AppAvatar(const QString &name, int size = 32, QWidget *parent = nullptr);

    const QString &name() const { return name_; }
    void setName(const QString &name);
    // What the circle shows: the name's initials unless a text was set in their place.
    QString shownText() const { return shown_ ? *shown_ : initialsOf(name_); }
    void setShownText(const QString &text);

    // "?" for a blank name; the first two characters of a single word; else the first
    // characters of the first and the last word. Upper-cased, never splitting a character.
    static QString initialsOf(const QString &name);
    // Which of the four colour pairs a name gets, the same in every process and on every
    // machine: FNV-1a over the name's UTF-8 bytes, modulo 4.
    static int pairIndexOf(const QString &name);
    static std::uint32_t stableHash(const QString &name);
    // The (background, text) pairs in order: primary, info, success, warning.
    static std::pair<QColor, QColor> colorPair(const AppTheme &theme, int index);

    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString name_;
    std::optional<QString> shown_;
    int size_;
};

} // namespace kuvra
