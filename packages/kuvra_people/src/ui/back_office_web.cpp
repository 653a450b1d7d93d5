/*
 * Hosts a web page in Qt WebEngine on a profile of its own and lets the caller rule on navigation.
 * setCookie works before there is a view, because it gives the profile a spare page when it needs
 * one. allowJavaScript, setNavigation, addChannel and load use the page without a check, so
 * createController has to come first. A message from the page's script passes through the injected
 * postMessage, the web channel and ChannelEnd to the caller's receive function.
 */
#include "back_office_web.h"

#include "sync/clock.h"

#include <QFile>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kuvra {
namespace {

// Receives the channel's messages from the page's script.
class ChannelEnd final : public QObject {
    Q_OBJECT
public:
    explicit ChannelEnd(std::function<void(const QString &)> receive, QObject *parent)
        : QObject(parent), receive_(std::move(receive))
    {
    }

public slots:
    // The script in channelScript calls this slot by name over the web channel, so the two names
    // have to stay the same.
    void postMessage(const QString &message) { receive_(message); }

private:
    std::function<void(const QString &)> receive_;
};

class GuardedPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    BackOfficeWeb::Navigation allow;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // An empty rule answers false, so navigation requests are refused until setNavigation has
        // run.
        return allow && allow(url, isMainFrame);
    }
};

// The name replaces each %1 and is used as a property of window, so it has to be a valid
// JavaScript identifier. arg applies to the literal alone, which leaves any percent signs in the
// library text as they are.
QString channelScript(const QString &name)
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString library;
    if (file.open(QIODevice::ReadOnly))
        library = QString::fromUtf8(file.readAll());
    // Messages posted before the channel is up wait in a queue.
    return library + QStringLiteral(R"(
(function () {
  var queue = [];
  window.%1 = { postMessage: function (m) { queue.push(String(m)); } };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var end = channel.objects.%1;
    window.%1 = { postMessage: function (m) { end.postMessage(String(m)); } };
    queue.forEach(function (m) { end.postMessage(m); });
    queue = [];
  });
})();
)").arg(name);
}

class WebEngineBackOffice final : public BackOfficeWeb {
public:
    WebEngineBackOffice() : profile_(new QWebEngineProfile()) {}
    ~WebEngineBackOffice() override
    {
        // Pages have to go before their profile. Deleting the view takes its child page along; if
        // a parent widget has already deleted the view, the pointer is null and the delete does
        // nothing.
        delete view_.data();
        delete warm_.data();
        delete profile_;
    }

    QCoro::Task<void> setCookie(QString name, QString value, QString domain, QString path) override
    {
        QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
        // A host-only cookie: Chromium refuses a Domain attribute that names an IP address.
        cookie.setPath(path);
        // The profile's store reports added cookies only once the profile has a page.
        if (!warm_)
            warm_ = new QWebEnginePage(profile_, profile_);
        // Guarded because the profile can be deleted during the wait below; the loop then ends
        // early.
        QPointer<QWebEngineCookieStore> store = profile_->cookieStore();
        bool added = false;
        auto connection = QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                                           [&added, name](const QNetworkCookie &c) {
                                               if (c.name() == name.toUtf8())
                                                   added = true;
                                           });
        // The URL supplies the host, as the cookie itself carries none. The wait that follows is
        // at most 100 rounds of 10 ms, about one second.
        store->setCookie(cookie, QUrl(QStringLiteral("http://") + domain + path));
        // Chromium does not always report a cookie set through the API; the set is queued ahead of
        // any later load on the same store, so a bounded wait is enough.
        for (int waited = 0; !added && store && waited < 100; ++waited)
            co_await sleepFor(Clock::system(), std::chrono::milliseconds(10));
        // The lambda writes to added in this coroutine's frame, so the connection has to end
        // before the frame does.
        QObject::disconnect(connection);
    }

    QWidget *createController() override
    {
        view_ = new QWebEngineView();
        page_ = new GuardedPage(profile_, view_);
        view_->setPage(page_);
        return view_;
    }

    void allowJavaScript() override
    {
        page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    }

    void setNavigation(Navigation allow, std::function<void()> urlChanged) override
    {
        page_->allow = std::move(allow);
        QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [urlChanged](const QUrl &) { urlChanged(); });
    }

    void addChannel(const QString &name, std::function<void(const QString &)> receive) override
    {
        auto *channel = new QWebChannel(page_);
        channel->registerObject(name, new ChannelEnd(std::move(receive), channel));
        // The channel's transport object is exposed in the world named here, so the script below
        // has to run in the same one. In the main world the page's own code can see the window
        // property too.
        page_->setWebChannel(channel, QWebEngineScript::MainWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("kuvra-channel"));
        script.setSourceCode(channelScript(name));
        // Runs before the page's own scripts, so even an early postMessage finds the queue in
        // place.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page_->scripts().insert(script);
    }

    void load(const QUrl &url) override { page_->load(url); }
    QUrl currentUrl() const override { return page_ ? page_->url() : QUrl(); }
    bool canGoBack() const override { return page_ && page_->history()->canGoBack(); }
    void goBack() override
    {
        if (page_)
            page_->triggerAction(QWebEnginePage::Back);
    }
    void runScript(const QString &script) override
    {
        if (page_)
            page_->runJavaScript(script);
    }

private:
    QWebEngineProfile *profile_;
    QPointer<QWebEngineView> view_;
    QPointer<GuardedPage> page_;
    QPointer<QWebEnginePage> warm_;
};

} // namespace

std::unique_ptr<BackOfficeWeb> webEngineBackOffice()
{
    return std::make_unique<WebEngineBackOffice>();
}

} // namespace kuvra

#include "back_office_web.moc"
