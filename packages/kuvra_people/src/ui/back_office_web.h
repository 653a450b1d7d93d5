#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace kuvra {

// What the back-office page needs of a web view: a cookie store, and one controller with its
// navigation rule, JavaScript channel and scripts.
class BackOfficeWeb {
public:
    using Navigation = std::function<bool(const QUrl &url, bool mainFrame)>;

    virtual ~BackOfficeWeb() = default;

    // Completes once the cookie is in the store.
    virtual QCoro::Task<void> setCookie(QString name, QString value, QString domain, QString path) = 0;
    // Makes the web view; the page shows the widget once the first load has been asked for.
    virtual QWidget *createController() = 0;
    virtual void allowJavaScript() = 0;
    virtual void setNavigation(Navigation allow, std::function<void()> urlChanged) = 0;
    // Each text the page posts on the channel goes to receive.
    virtual void addChannel(const QString &name, std::function<void(const QString &)> receive) = 0;
    virtual void load(const QUrl &url) = 0;
    virtual QUrl currentUrl() const = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    virtual void runScript(const QString &script) = 0;
};

// The web view on Qt WebEngine, on a profile of its own that keeps nothing on disk.
std::unique_ptr<BackOfficeWeb> webEngineBackOffice();

} // namespace kuvra
