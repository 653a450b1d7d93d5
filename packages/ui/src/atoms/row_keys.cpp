#include "ui/atoms/row_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>

namespace kuvra {
namespace {

// Whether a key's text is something typed: printable as a whole, judged by code point, so a
// letter written as two UTF-16 units (Adlam, Osage, an emoji) counts as one.
bool typesText(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QList<uint> points = text.toUcs4();
    return std::all_of(points.begin(), points.end(), [](uint point) { return QChar::isPrint(char32_t(point)); });
}

class SpaceOpensRow final : public QObject {
public:
    explicit SpaceOpensRow(QAbstractItemView *view) : QObject(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space && typesText(key->text()))
            typed_.start();
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            return false;
        if (typed_.isValid() && typed_.elapsed() < QApplication::keyboardInputInterval()) {
            // As a letter goes on with the search.
            static_cast<QAbstractItemView *>(watched)->keyboardSearch(key->text());
            typed_.start();
        } else {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(watched, &enter);
        }
        return true;
    }

private:
    // Since the last printable key typed to the view: the view searches its rows by what is
    // typed until a pause as long as the keyboard input interval.
    QElapsedTimer typed_;
};

} // namespace

void openRowsWithSpace(QAbstractItemView *view) { new SpaceOpensRow(view); }

} // namespace kuvra
