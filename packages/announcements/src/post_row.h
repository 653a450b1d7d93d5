#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QLabel;

namespace kuvra::announcements {

// Code points of the icon font used by the announcement screens.
namespace glyphs {
inline constexpr char16_t pushPin = 0xF10D;
inline constexpr char16_t megaphone = 0xEF49;
inline constexpr char16_t editNote = 0xE745;
inline constexpr char16_t archive = 0xE149;
inline constexpr char16_t refresh = 0xE5D5;
inline constexpr char16_t edit = 0xE3C9;
inline constexpr char16_t clock = 0xE8B5;
inline constexpr char16_t doubleTick = 0xE877;
inline constexpr char16_t moreVertical = 0xE5D4;
inline constexpr char16_t clear = 0xE5CD;
} // namespace glyphs

// One glyph of the icon font; accent paints it in the theme's primary colour, faint in the
// muted text colour (an outlined look for what was read).
class Glyph final : public QWidget {
    Q_OBJECT
public:
    enum class Tone { plain, accent, faint };
    explicit Glyph(char16_t icon, Tone tone = Tone::plain, QWidget *parent = nullptr);

    char16_t icon() const { return icon_; }
    Tone tone() const { return tone_; }
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t icon_;
    Tone tone_;
};

// A list row: a leading glyph, a title, a subtitle and an optional trailing control; a tap on
// it runs onTap.
class PostRow final : public QAbstractButton {
    Q_OBJECT
public:
    PostRow(Glyph *leading, const QString &title, const QString &subtitle, QWidget *trailing = nullptr,
            QWidget *parent = nullptr);

    Glyph *leading() const { return leading_; }
    void setLeading(Glyph *glyph);
    QLabel *titleLabel() const { return title_; }
    QLabel *subtitleLabel() const { return subtitle_; }
    void setBold(bool bold);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph *leading_;
    QLabel *title_;
    QLabel *subtitle_;
};

// A scrolling column of rows, bottom margin below the last.
QWidget *scrollingList(const QList<QWidget *> &rows, int bottomMargin = 0);
// A row of one centred text, for an empty list or a failure.
QWidget *centredText(const QString &text, const char *name);

} // namespace kuvra::announcements
