/*
 * Builds the terms page and runs its accept action. The constructor creates the widgets once, then
 * showLanguage() fills in what depends on the language and setBusy() connects the buttons; the
 * language button later calls showLanguage() again. Accepting passes the shown language to the
 * given action and keeps the page busy until that ends. The action may delete the page, so the
 * code after the wait reaches it only through a QPointer.
 */
#include "terms_ui/terms_page.h"

#include "terms_ui/terms_text.h"
#include "terms_ui/terms_ui_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_card.h"

#include "core/dialogs/await_dialog.h"
#include "core/i18n/language.h"
#include "sync/detach.h"

#include "theme/material/app_theme.h"

#include <QDialog>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra {
namespace {

QScrollArea *scrolling(QWidget *content)
{
    auto *area = new QScrollArea;
    // The content follows the width of the viewport, so texts wrap; with the horizontal bar off,
    // anything wider could not be scrolled to. The area takes ownership of the content.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

// Keeps a text button at the start edge instead of stretched across the column.
QWidget *atStart(QWidget *button)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    layout->addStretch();
    return row;
}

} // namespace

TermsPage::TermsPage(QString intro, std::vector<TermsDocument> toAccept, std::optional<TermsDocument> toRead,
                     AcceptAction accept, std::function<void()> decline, QWidget *parent)
    : QWidget(parent), toAccept_(std::move(toAccept)), toRead_(std::move(toRead)), accept_(std::move(accept)),
      decline_(std::move(decline)),
      shown_(appLanguage() == Language::english ? TermsLanguage::en : TermsLanguage::id)
{
    const TermsUiStrings &strings = termsUiStrings().current();
    setObjectName(QStringLiteral("terms-page"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("terms-title-bar"));
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(20, 14, 20, 14);
    auto *title = new StyledText(strings.title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    title->setSingleLine(true);
    titleLayout->addWidget(title);
    outer->addWidget(titleBar);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->setSpacing(12);

    auto *introText = new StyledText(intro, [](const AppTheme &theme) { return theme.textTheme.bodyLarge; });
    introText->setObjectName(QStringLiteral("terms-intro"));
    layout->addWidget(introText);

    // Created without a label, because showLanguage() sets it. The language is read at the time of
    // the press, so each press switches to the other one.
    switch_ = new AppButton(QString(), [this] {
        showLanguage(shown_ == TermsLanguage::id ? TermsLanguage::en : TermsLanguage::id);
    }, AppButtonVariant::ghost, AppButtonSize::small);
    switch_->setObjectName(QStringLiteral("terms-language"));
    layout->addWidget(atStart(switch_));

    note_ = new StyledText(strings.englishCopyNote, [](const AppTheme &theme) {
        return theme.textTheme.bodySmall.withColor(theme.scheme.onSurfaceVariant);
    });
    note_->setObjectName(QStringLiteral("terms-english-note"));
    layout->addWidget(note_);

    // The documents have a container of their own, so that a change of language can rebuild them
    // and leave the rest of the column alone.
    documents_ = new QWidget;
    auto *documentsLayout = new QVBoxLayout(documents_);
    documentsLayout->setContentsMargins(0, 0, 0, 0);
    documentsLayout->setSpacing(12);
    layout->addWidget(documents_);

    if (toRead_) {
        // The local button has the same name as the method, hence the explicit this-> in the
        // lambda.
        auto *readOther = new AppButton(strings.readOther, [this] { this->readOther(); }, AppButtonVariant::ghost,
                                        AppButtonSize::small);
        readOther->setObjectName(QStringLiteral("terms-read-other"));
        layout->addWidget(atStart(readOther));
    }

    // Both buttons start without an action; setBusy(false) at the end of the constructor gives
    // them theirs.
    acceptButton_ = new AppButton(strings.accept, {}, AppButtonVariant::primary, AppButtonSize::medium);
    acceptButton_->setObjectName(QStringLiteral("terms-accept"));
    acceptButton_->setExpand(true);
    layout->addWidget(acceptButton_);
    declineButton_ = new AppButton(strings.decline, {}, AppButtonVariant::ghost, AppButtonSize::medium);
    declineButton_->setObjectName(QStringLiteral("terms-decline"));
    declineButton_->setExpand(true);
    layout->addWidget(declineButton_);
    layout->addStretch();

    // Only the column scrolls. The title bar lies outside the area and stays in view, while the
    // stretch factor gives the area the remaining height.
    outer->addWidget(scrolling(column), 1);

    // Has to come last: these two calls use the language button, the note, the document container
    // and both choice buttons, whose pointers have no value until they are created above.
    showLanguage(shown_);
    setBusy(false);
}

// Shows the page in the given language, which is also the one that accept() will report. Every
// document to accept needs a text in both languages, since text() throws for a missing one. The
// labels stay in the app's language.
void TermsPage::showLanguage(TermsLanguage language)
{
    const TermsUiStrings &strings = termsUiStrings().current();
    shown_ = language;
    // The label offers the other language: while Indonesian is shown, it says to read in English.
    switch_->setLabel(language == TermsLanguage::id ? strings.readInEnglish : strings.readInIndonesian);
    note_->setVisible(language == TermsLanguage::en);

    auto *layout = static_cast<QVBoxLayout *>(documents_->layout());
    // takeAt() only removes the item from the layout; the card would stay visible as a child of
    // the container, so widget and item are both deleted. On an empty layout it returns null,
    // which ends the loop. The language button is not among the deleted widgets, so this can run
    // from its press.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TermsDocument &document : toAccept_) {
        auto *card = new AppCard(new TermsText(document.text(language)), {}, {}, 16);
        card->setObjectName(QStringLiteral("terms-document"));
        layout->addWidget(card);
    }
}

void TermsPage::setBusy(bool busy)
{
    busy_ = busy;
    // While busy, neither button has an action, so the person can neither accept twice nor decline
    // an acceptance that is being stored.
    if (busy) {
        acceptButton_->setOnPressed({});
        declineButton_->setOnPressed({});
        return;
    }
    // A button press cannot wait for a coroutine, so the task is detached and runs on by itself.
    acceptButton_->setOnPressed([this] { detach(accept(), "terms acceptance"); });
    // Without a decline action the button stays visible but does nothing; calling the empty
    // function would throw.
    if (decline_)
        declineButton_->setOnPressed([this] { decline_(); });
    else
        declineButton_->setOnPressed({});
}

QCoro::Task<void> TermsPage::accept()
{
    // Clearing the button's action is not enough, because accept() is public and can be called
    // directly.
    if (busy_)
        co_return;
    QPointer<TermsPage> self(this);
    setBusy(true);
    // The action may close the page, which deletes it: keep what it needs out of this.
    const AcceptAction action = accept_;
    try {
        co_await action(shown_);
    } catch (...) {
        // Makes the buttons work again for another try, unless the page is gone. The exception is
        // passed on in either case, as the caller has to learn of the failure.
        if (self)
            self->setBusy(false);
        throw;
    }
    // The page can outlive a successful action, for instance when its dialog is closed but not yet
    // deleted.
    if (self)
        self->setBusy(false);
}

void TermsPage::readOther()
{
    // The constructor adds the button only when there is a document to read; this check covers any
    // other caller.
    if (!toRead_)
        return;
    const TermsUiStrings &strings = termsUiStrings().current();
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("terms-other-dialog"));
    dialog->setWindowTitle(strings.readOther);
    // Nobody keeps a pointer to the dialog, so it deletes itself when closed; as a child of the
    // window it also goes when the window does.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    // Uses the language shown on the page at the moment of opening.
    auto *text = new TermsText(toRead_->text(shown_));
    text->setContentsMargins(0, 0, 8, 0);
    layout->addWidget(scrolling(text), 1);
    auto *close = new AppButton(strings.close, [dialog] { dialog->accept(); }, AppButtonVariant::ghost);
    close->setObjectName(QStringLiteral("terms-other-close"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    dialog->resize(480, 420);
    // open() makes the dialog modal to its window and returns at once, so no nested event loop
    // runs here as with exec().
    dialog->open();
}

} // namespace kuvra
