/*
 * Makes the buttons under the PIN pad and the full pages they open above the till's app. Each
 * button's callback holds its own copy of the gate, and a page is built only on a press. The kiosk
 * page finds its kiosk and its terms question through a child provider scope, while the rejoin
 * page is handed the sync and the leave action directly.
 */
#include "gate_actions.h"

#include "kuvra_app/app_strings.h"
#include "attendance_strings.h"

#include "attendance/kiosk/kiosk_page.h"
#include "attendance/kiosk/local_kiosk.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "terms/till_terms.h"
#include "terms_ui/ask_till_terms.h"
#include "terms_ui/terms_ui_strings.h"
#include "theme/material/app_fonts.h"
#include "theme/material/brand.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>

namespace kuvra {
namespace {

// Glyphs of the icon font.
constexpr char16_t badgeGlyph = 0xEA67;
constexpr char16_t swapGlyph = 0xE8D4;

QIcon glyphIcon(char16_t glyph)
{
    constexpr int pixels = 48;
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(pixels));
    // The colour is drawn into the pixmap, so an icon already made does not follow a later theme
    // change.
    painter.setPen(BrandThemeMaterialX::light().scheme.primary);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar(glyph)));
    // Ends the painting explicitly: the painter would otherwise still be active on the pixmap
    // while the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

void pushFullPage(QWidget *context, QWidget *page)
{
    // A failure stops here as a logged warning instead of leaving the button's callback as an
    // exception.
    try {
        pushPage(context, page);
    } catch (const std::exception &e) {
        qWarning() << "The till could not open a page:" << e.what();
    }
}

void openKiosk(QWidget *context, const TillGate &gate)
{
    std::shared_ptr<ProviderContainer> scope;
    try {
        scope = ProviderScope::sharedOf(context)->child();
    } catch (const std::exception &e) {
        qWarning() << "The kiosk has no provider scope:" << e.what();
        return;
    }
    scope->overrideWithValue(kioskProvider, gate.kiosk);
    std::shared_ptr<TillTerms> terms = gate.terms;
    scope->overrideWithValue(kioskSignInGateProvider,
                             std::make_shared<KioskSignInGate>([terms](QWidget *asking, KioskPerson person) -> QCoro::Task<bool> {
                                 // Everything the question needs is held here: the lambda may go.
                                 const std::shared_ptr<TillTerms> held = terms;
                                 // Arguments and task are named locals, since GCC 12 may destroy
                                 // the temporaries of a co_await twice.
                                 std::optional<QString> personId = person.personId;
                                 std::optional<QString> intro = termsUiStrings().current().kioskIntro.toString();
                                 auto question = askTillTerms(asking, *held, std::move(personId), std::move(intro));
                                 co_return co_await question;
                             }));
    // The page shows its own title; the bar above it holds the back arrow alone.
    auto *page = new KioskPage;
    page->setObjectName(QStringLiteral("till-kiosk"));
    // Attached before the push, so the kiosk is not shown without its overrides.
    ProviderScope::attach(page, scope);
    pushFullPage(context, page);
}

void openRejoin(QWidget *context, const TillGate &gate)
{
    // Asked at the press, not when the button was made: the till may have left its company since,
    // and then there is no sync and the press does nothing.
    TillSync *sync = gate.sync ? gate.sync() : nullptr;
    if (!sync)
        return;
    auto *page = new TillRejoinPage(*sync, gate.leave);
    page->setObjectName(QStringLiteral("till-rejoin"));
    pushFullPage(context, page);
}

} // namespace

// With moving false the list holds the kiosk button alone; with true the rejoin button follows it.
QList<PosGateAction> tillGateActions(const TillGate &gate, bool moving)
{
    const auto &strings = appStrings().current().till;
    QList<PosGateAction> actions;
    const QString kioskTitle = attendanceStrings().current().kiosk.title;
    actions.append({kioskTitle, glyphIcon(badgeGlyph),
                    [gate](QWidget *context) { openKiosk(context, gate); }});
    if (moving)
        actions.append({strings.reEnrol, glyphIcon(swapGlyph), [gate](QWidget *context) { openRejoin(context, gate); }});
    return actions;
}

} // namespace kuvra
