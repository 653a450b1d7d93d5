#pragma once

#include "terms/terms_document.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kuvra {

class AppButton;

// The terms screen: an introduction, the documents to accept in the shown language (Indonesian,
// or English when the app is in English, switchable), an optional document to read in a dialog,
// and the accept and decline buttons. Its labels follow the app's language.
class TermsPage final : public QWidget {
    Q_OBJECT
public:
    // Given the language the person read; completes once the acceptance is recorded.
    using AcceptAction = std::function<QCoro::Task<void>(TermsLanguage)>;

    TermsPage(QString intro, std::vector<TermsDocument> toAccept, std::optional<TermsDocument> toRead,
              AcceptAction accept, std::function<void()> decline = {}, QWidget *parent = nullptr);

    TermsLanguage shownLanguage() const { return shown_; }
    bool busy() const { return busy_; }

    // What the accept button runs: busy while the action runs. A failure clears busy and is
    // rethrown; the page shows nothing of its own.
    QCoro::Task<void> accept();

private:
    void showLanguage(TermsLanguage language);
    void setBusy(bool busy);
    void readOther();

    std::vector<TermsDocument> toAccept_;
    std::optional<TermsDocument> toRead_;
    AcceptAction accept_;
    std::function<void()> decline_;
    TermsLanguage shown_;
    bool busy_ = false;

    AppButton *switch_;
    QWidget *note_;
    QWidget *documents_;
    AppButton *acceptButton_;
    AppButton *declineButton_;
};

} // namespace kuvra
