#pragma once

#include "core/providers/provider.h"
#include "sync/broadcast.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace kuvra {

class AppButton;
class AppField;
class PageStack;
class StyledText;

// Whether the code this app was opened with has been put into the welcome page's field: once
// per run of person mode, however often the page comes back.
struct JoinedOnce {
    bool done = false;
};
extern const Provider<JoinedOnce> joinedAtStartProvider;

// What person mode shows while this computer is not enrolled: a code from the Head, scanned or
// pasted, enrols it (a till's code turns it into a till); a short code joins through the relay;
// and the owner's keys for a server Head are prepared on a page of their own. It reads the
// person-mode configuration and the controller from the scope around it once it is shown.
class WelcomePage final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget *parent = nullptr);
    ~WelcomePage() override;

    bool busy() const { return busy_; }
    const QString &errorText() const { return errorText_; }

    // What the controls run; exposed so that a test can await them.
    QCoro::Task<void> enrolWith(QString text);
    QCoro::Task<void> joinShort(QString text);
    QCoro::Task<void> scan();
    // A code from a later join link: replaces the field's text unless an attempt runs.
    void fill(const QString &code);

    // True when the trimmed text is an enrolment code for a till.
    static bool isTill(const QString &text);
    // The text shown for a failure of an enrolment with the code text.
    static QString enrolErrorOf(std::exception_ptr failure, const QString &text);
    // The text shown for a failure of a short-code join.
    static QString joinErrorOf(std::exception_ptr failure);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setUp();
    QWidget *buildContent();
    void openShortCode();
    void openOwnerKeys();
    void refresh();
    QCoro::Task<void> attempt(std::function<QCoro::Task<void>()> work,
                              std::function<QString(std::exception_ptr)> errorOf);
    static QCoro::Task<void> follow(QPointer<WelcomePage> page,
                                    std::shared_ptr<Broadcast<QString>::Listener> codes);

    bool setUp_ = false;
    bool busy_ = false;
    bool shortOpen_ = false;
    QString errorText_;
    std::shared_ptr<Broadcast<QString>::Listener> codes_;

    PageStack *stack_ = nullptr;
    AppButton *scan_ = nullptr;
    AppField *code_ = nullptr;
    StyledText *error_ = nullptr;
    AppButton *connect_ = nullptr;
    AppButton *openShort_ = nullptr;
    QWidget *shortSection_ = nullptr;
    AppField *shortCode_ = nullptr;
    AppButton *join_ = nullptr;
    AppButton *ownerKeys_ = nullptr;
};

} // namespace kuvra
