/*
 * Examines what a window shows and gives tests small helpers to build, read and click it. The main
 * check walks the window's descendants several times, by one group of rules after another, and
 * collects a line of text for each breach; small stateless predicates decide what counts as a
 * control, a main action, a way out or a cut text. The rules look at visible widgets, so a window
 * must be shown and laid out before it is examined. The language and the application style belong
 * to the whole process, so what a helper sets there outlasts the window it was set for.
 */
#include "support/screen_test_support.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextDocument>

namespace kuvra::testing {

namespace {

// Inside a scrolling list or page, where a button may scroll out of sight; a dialog that scrolls
// as a whole does not count, for its buttons must stay in sight.
bool insideScrollArea(const QWidget *w, const QWidget *window)
{
    // The walk stops before window, so a window that is itself a scroll area exempts none of its
    // buttons. A scroll area lying directly in an appModalSurface is passed over, but the walk
    // goes on and another one further up still counts.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        const QWidget *holder = p->parentWidget();
        if (qobject_cast<const QAbstractScrollArea *>(p) &&
            !(holder && holder->objectName() == QLatin1String("appModalSurface")))
            return true;
    }
    return false;
}

bool isControl(const QWidget *w)
{
    // Buttons and text fields count whatever their focus policy, so one taken out of the Tab order
    // still needs a name. QPlainTextEdit must be accepted here, because it is a scroll area and
    // the test below would turn it away.
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w))
        return true;
    // This is a bit test: Qt::StrongFocus contains Qt::TabFocus and passes, while Qt::ClickFocus
    // alone does not.
    return (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QAbstractScrollArea *>(w);
}

// A button drawn as the main action: a primary AppButton, or a push button the style sheet fills
// (one without an outlined or text variant).
bool looksPrimary(const QAbstractButton *b)
{
    if (const auto *app = qobject_cast<const AppButton *>(b))
        return app->variant() == AppButtonVariant::primary;
    // Check boxes, tool buttons and other kinds are not main actions, whatever their variant
    // property says.
    if (!qobject_cast<const QPushButton *>(b))
        return false;
    const QString variant = b->property("variant").toString();
    return variant != QLatin1String("outlined") && variant != QLatin1String("text");
}

// A button that backs out: the reject role of its button box, or named or labelled Cancel.
bool cancels(const QAbstractButton *b)
{
    // Only the nearest button box is asked. If it does not settle the matter, the name and the
    // label below still can.
    for (const QWidget *p = b->parentWidget(); p; p = p->parentWidget())
        if (const auto *box = qobject_cast<const QDialogButtonBox *>(p)) {
            // A reject button that stands alone in its box, such as a single Close, is the only
            // thing to do there and may look like the main action. The cast is needed because
            // buttonRole() takes a non-const pointer.
            if (box->buttonRole(const_cast<QAbstractButton *>(b)) == QDialogButtonBox::RejectRole && box->buttons().size() > 1)
                return true;
            break;
        }
    QString text = b->text();
    // The mnemonic mark is dropped first, so that "&Cancel" compares equal to "Cancel".
    text.remove(QLatin1Char('&'));
    return b->objectName().contains(QLatin1String("cancel"), Qt::CaseInsensitive) ||
           text.compare(QLatin1String("Batal"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0;
}

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// What of a shown text or button its size cuts off: a wrapped text lower than its lines, a line
// wider than its label, a button smaller than its least size. Texts that end in an ellipsis by
// design (single-line or line-limited styled texts) are left alone.
QString clipping(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        // Rich text is not measured, nor is automatic text that Qt would probably treat as rich.
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return {};
        if (label->wordWrap()) {
            // A wrapped label is measured at the width it has now: if its lines need 40 px at that
            // width and the label is 20 px high, the result reads "20 px high for 40 px of lines".
            const int needed = label->heightForWidth(label->width());
            return label->height() < needed ? QStringLiteral("%1 px high for %2 px of lines").arg(label->height()).arg(needed)
                                            : QString();
        }
        const QSize needed = label->minimumSizeHint();
        if (label->width() < needed.width() || label->height() < needed.height())
            return QStringLiteral("text of %1×%2 px in %3×%4 px")
                .arg(needed.width()).arg(needed.height()).arg(label->width()).arg(label->height());
        return {};
    }
    if (const auto *styled = qobject_cast<const StyledText *>(w)) {
        // A styled text without height-for-width does not wrap to its width, so there is no line
        // height to compare.
        if (styled->text().isEmpty() || !styled->hasHeightForWidth())
            return {};
        const int needed = styled->heightForWidth(styled->width());
        return styled->height() < needed ? QStringLiteral("%1 px high for %2 px of lines").arg(styled->height()).arg(needed)
                                         : QString();
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        const QSize needed = button->minimumSizeHint();
        // A widget with no minimum of its own returns an invalid size hint, which says nothing
        // about clipping.
        if (needed.isValid() && (button->width() < needed.width() || button->height() < needed.height()))
            return QStringLiteral("button of %1×%2 px cut to %3×%4 px")
                .arg(needed.width()).arg(needed.height()).arg(button->width()).arg(button->height());
    }
    return {};
}

// The text a shown label or styled text reads.
QString shownText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (const auto *styled = qobject_cast<const StyledText *>(w))
        return styled->text();
    return {};
}

} // namespace

// Each pass appends to the same list, so one widget can appear in it several times, and an empty
// list means that no rule was broken. The widgets are only read, and screen is put before each
// line to tell which state of the app was examined.
QStringList windowFaults(QWidget *window, const QString &screen)
{
    QStringList faults;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isControl(w))
            continue;
        const QString name = screen + QStringLiteral(": ") +
                             (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                        : w->objectName());
        // A name of nothing but spaces counts as missing, as does a widget for which Qt has no
        // accessible interface.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            faults.append(name + QStringLiteral(": no accessible name"));
        if (qobject_cast<QAbstractButton *>(w) && !insideScrollArea(w, window) &&
            !window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())))
            faults.append(name + QStringLiteral(": outside the window"));
        if (const auto *button = qobject_cast<QAbstractButton *>(w); button && cancels(button) && looksPrimary(button))
            faults.append(name + QStringLiteral(": cancel styled as the main action"));
    }
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (const QString cut = clipping(w); !cut.isEmpty())
            faults.append(screen + QStringLiteral(": ") + nameOf(w) + QStringLiteral(": cut (") + cut + QLatin1Char(')'));
    }
    // A page opened over another is named once: by the bar of the stack it lies in, or by a title
    // of its own.
    for (QWidget *bar : window->findChildren<QWidget *>(QStringLiteral("pageBar"))) {
        // A hidden bar or an empty title is skipped, as there is no shown name to compare. Below,
        // widgets inside the bar are left out, and the texts must match exactly.
        const auto *title = bar->findChild<QLabel *>(QStringLiteral("pageTitle"));
        if (!bar->isVisible() || !title || title->text().isEmpty())
            continue;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w != title && w->isVisible() && !bar->isAncestorOf(w) && shownText(w) == title->text())
                faults.append(screen + QStringLiteral(": title \"") + title->text() +
                              QStringLiteral("\" shown twice, in the bar and as ") + nameOf(w));
    }
    // A text keeps a margin from the window's sides.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        Qt::Alignment alignment;
        QRect area;
        if (const auto *label = qobject_cast<const QLabel *>(w); label && !label->text().isEmpty()) {
            // The alignment is resolved for the layout direction, so a leading alignment becomes
            // right in a right-to-left label. Centred text ends up with neither side flag and is
            // not checked.
            alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
            // An unset indent is negative in Qt and must count as zero, or it would widen the area
            // instead of narrowing it.
            const int inset = label->margin() + std::max(0, label->indent());
            area = label->contentsRect().adjusted(inset, 0, -inset, 0);
        } else if (const auto *styled = qobject_cast<const StyledText *>(w); styled && !styled->text().isEmpty()) {
            alignment = QStyle::visualAlignment(styled->layoutDirection(), styled->alignment());
            area = styled->rect();
        } else {
            continue;
        }
        const QRect shown(w->mapTo(window, area.topLeft()), area.size());
        const int margin = 12;
        const bool atLeft = (alignment & Qt::AlignLeft) && shown.left() < margin;
        // QRect::right() is the last pixel inside, hence the extra 1. In a window 1000 px wide the
        // limit is 987: text ending there leaves 12 free pixels, and text ending at 988 is
        // reported.
        const bool atRight = (alignment & Qt::AlignRight) && shown.right() > window->width() - 1 - margin;
        if (atLeft || atRight)
            faults.append(screen + QStringLiteral(": ") +
                          (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) +
                          QStringLiteral(": text against the window's side (\"%1\" at %2)").arg(
                              qobject_cast<const QLabel *>(w) ? qobject_cast<const QLabel *>(w)->text().left(24) : QString(),
                              QString::number(shown.left())));
    }
    // A dialog has one main action.
    QList<QWidget *> dialogs = window->findChildren<QWidget *>(QStringLiteral("appModalSurface"));
    for (QDialog *dialog : window->findChildren<QDialog *>())
        dialogs.append(dialog);
    // findChildren() does not return the window itself, so a window that is a dialog is added by
    // hand.
    if (qobject_cast<QDialog *>(window))
        dialogs.append(window);
    for (QWidget *dialog : dialogs) {
        if (!dialog->isVisible())
            continue;
        QStringList primary;
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            if (b->isVisible() && looksPrimary(b))
                primary.append(b->objectName().isEmpty() ? b->text() : b->objectName());
        if (primary.size() > 1)
            faults.append(screen + QStringLiteral(": main actions ") + primary.join(QStringLiteral(", ")));
    }
    return faults;
}

// GoogleTest puts this into the test's name, where only letters, digits and underscores are
// allowed.
const char *languageName(const ::testing::TestParamInfo<Language> &info)
{
    return info.param == Language::english ? "english" : "indonesian";
}

std::unique_ptr<QWidget> themedWindow(QSize size)
{
    registerAppFonts();
    // The style is set only when the current one is not an AppStyle, so later windows keep using
    // the first. QApplication takes ownership of the new style.
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    auto window = std::make_unique<QWidget>();
    applyTheme(window.get(), BrandThemeMaterialX::light());
    window->resize(size);
    return window;
}

QString textOf(const QWidget *root, const QString &name)
{
    // Only a StyledText is found: a QLabel of the same name gives "(none)", and so does a null
    // root. Visibility is not asked, so hidden texts are read too.
    const auto *text = root ? root->findChild<StyledText *>(name) : nullptr;
    return text ? text->text() : QStringLiteral("(none)");
}

bool shows(const QWidget *root, const QString &name)
{
    if (!root)
        return false;
    // Several widgets may share a name, for instance on different pages, so one visible match is
    // enough.
    for (const QWidget *widget : root->findChildren<QWidget *>(name))
        if (widget->isVisible())
            return true;
    return false;
}

QStringList shownTexts(const QWidget *root, const QString &name)
{
    QStringList texts;
    for (const QWidget *widget : root->findChildren<QWidget *>(name)) {
        bool shown = true;
        // Only widgets below root that are themselves hidden rule a text out, so texts are still
        // read when root or something above it is not shown. Unlike the two helpers above, this
        // one needs a root that is not null.
        for (const QWidget *up = widget; up && up != root; up = up->parentWidget())
            shown = shown && !up->isHidden();
        if (!shown)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts.append(label->text());
        else if (const auto *styled = qobject_cast<const StyledText *>(widget))
            texts.append(styled->text());
    }
    return texts;
}

void inBothLanguages(const std::function<void(Language)> &body)
{
    for (const Language language : {Language::indonesian, Language::english}) {
        setAppLanguage(language);
        // The trace lives for one turn of the loop and puts the language into any failure message
        // from body. A fatal assertion in body returns from body alone, so the second language
        // still runs.
        SCOPED_TRACE(language == Language::english ? "English" : "Indonesian");
        body(language);
    }
    setAppLanguage(Language::indonesian);
}

QColor pixelOf(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    // The window is grabbed rather than the widget, so the pixel includes the background behind
    // the widget and anything lying over it.
    return window->grab(QRect(widget->mapTo(window, at), QSize(1, 1))).toImage().pixelColor(0, 0);
}

void clickOn(QWidget *root, const QString &name)
{
    auto *widget = root ? root->findChild<QWidget *>(name) : nullptr;
    // A fatal assertion leaves only this function. The calling test goes on unless it checks for
    // the failure itself.
    ASSERT_NE(widget, nullptr) << name.toStdString();
    ASSERT_TRUE(widget->isVisible()) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton);
}

} // namespace kuvra::testing
