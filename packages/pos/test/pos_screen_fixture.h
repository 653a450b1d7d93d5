#pragma once

#include "support/screen_test_support.h"

#include "pos_fakes/fake_till.h"
#include "pos_fakes/pos_printers.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace kuvra::testing {

// A shown till window in the light theme, with the app's style and fonts, holding the fake
// till's providers, in the language of the test's parameter. Toasts run on the till's clock.
class PosScreen : public InBothLanguages {
protected:
    void SetUp() override;
    void TearDown() override;

    // The store gives this list now; returns once the products have it.
    void showProducts(const QList<PosProduct> &products);
    // Ani signed in with an open shift.
    void openShift();
    // Puts w into the window at that place and shows it.
    void place(QWidget *w, const QRect &geometry);
    // The message of the toast on screen, or "" without one.
    QString toast() const;
    // Saves what w shows as <name>-<language>.png with the other screenshots, once layouts have
    // settled and a toast has finished coming in.
    void screenshot(QWidget *w, const QString &name) const;
    // The same at once, before the event loop runs again (a state that lasts until it does).
    void screenshotNow(QWidget *w, const QString &name) const;

    FakeTill till;
    std::unique_ptr<QWidget> window;
};

// A product of the tests' shop.
PosProduct product(const QString &id, const QString &name, Money price, std::int64_t stock,
                   std::optional<QString> barcode = std::nullopt, std::optional<QString> sku = std::nullopt);

} // namespace kuvra::testing
