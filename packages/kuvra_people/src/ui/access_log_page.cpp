/*
 * Reads the access log over the link and shows it as a list of who opened what and on which day.
 * The constructor puts up a progress indicator and starts the read, and the coroutine then swaps
 * the indicator for an error text, a notice that the log is empty, or the list. List rows are
 * built on demand from a shared copy of the entries, so they depend neither on the coroutine nor
 * on the answer it received.
 */
#include "access_log_page.h"

#include "kuvra_strings.h"
#include "phone_support.h"

#include "core/i18n/language.h"
#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "ui/section/long_list.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/section_list.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::phone {
namespace {

constexpr char16_t documentIcon = 0xE873;

const auto &texts()
{
    return kuvraStrings().current().phone.access;
}

const Json &valueAt(const Json &entry, const char *key)
{
    static const Json absent;
    const auto found = entry.find(key);
    return found == entry.end() ? absent : *found;
}

// The day of an entry in this language's short form, on the local calendar.
QString dayOf(const QDateTime &at)
{
    // The moment is moved to local time before its date is taken: an entry at 20:00 UTC counts as
    // the next day on a phone at UTC+7.
    const QLocale locale = appLanguage() == Language::english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                              : QLocale(QLocale::Indonesian, QLocale::Indonesia);
    return locale.toString(at.toLocalTime().date(), texts().dateFormat.toString());
}

// Entries are maps with a readable "at"; any other answer is not one the page can show.
std::optional<QList<std::pair<Json, QDateTime>>> readEntries(const Json &answer)
{
    if (!answer.is_array())
        return std::nullopt;
    QList<std::pair<Json, QDateTime>> entries;
    // One entry without a readable time rejects the whole answer; it is not skipped, so the list
    // never silently leaves out an access.
    for (const Json &entry : answer) {
        if (!isText(entry, "at"))
            return std::nullopt;
        const QDateTime at = QDateTime::fromString(textAt(entry, "at"), Qt::ISODateWithMs);
        if (!at.isValid())
            return std::nullopt;
        entries.append({entry, at});
    }
    return entries;
}

QWidget *centred(const QString &text, const char *name, std::function<TextStyle(const AppTheme &)> style)
{
    StyledText *label = styledText(text, name, std::move(style));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AccessLog::AccessLog(std::shared_ptr<ShellLink> link, QWidget *parent) : QWidget(parent), link_(std::move(link))
{
    setObjectName(QStringLiteral("accessLog"));
    setWindowTitle(texts().title);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(progressIndicator("accessProgress"));
    // Started last, because the coroutine clears and refills body_, which must already exist.
    detach(entries(), "Reading the report access log");
}

QString AccessLog::who(const Json &entry)
{
    if (isText(entry, "name"))
        return textAt(entry, "name");
    if (valueAt(entry, "person") == valueAt(entry, "device"))
        return texts().headScreen;
    return textAt(entry, "person");
}

QCoro::Task<void> AccessLog::entries()
{
    // The page may be closed while the read is under way. The guard tells whether it still exists,
    // and the local link keeps the connection object alive without going through the page.
    QPointer<AccessLog> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    Json answer;
    QString failure;
    try {
        auto reading = link->call(QStringLiteral("audit.access"));
        answer = co_await reading;
    } catch (const std::exception &error) {
        // The text is only stored here and shown after the guard has been checked, since showing
        // it touches the page's widgets.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        clearLayout(body_);
        body_->addWidget(centred(failure, "accessError", errorStyle));
        co_return;
    }
    const auto entries = readEntries(answer);
    if (!entries)
        co_return;
    // Takes the progress indicator away before either outcome is added.
    clearLayout(body_);
    if (entries->isEmpty()) {
        body_->addWidget(centred(texts().none, "accessNone", bodyStyle));
        co_return;
    }
    // The log only grows: its rows are made as they come into view.
    auto shown = std::make_shared<const QList<std::pair<Json, QDateTime>>>(*entries);
    // The row maker outlives this coroutine, so it holds the entries through a shared pointer and
    // does not capture the page; who can be called because it is static. The index must lie
    // between 0 and one less than the size.
    auto makeRow = [shown](int index) -> QWidget * {
        const auto &[entry, at] = shown->at(index);
        auto *row = new ListRow(textAt(entry, "label"), who(entry) + texts().separator + dayOf(at), nullptr, documentIcon);
        row->setObjectName(QStringLiteral("accessEntry"));
        return row;
    };
    // Gives a row's label from its index alone, without making the row.
    auto text = [shown](int index) { return textAt(shown->at(index).first, "label"); };
    body_->addWidget(longList(int(shown->size()), std::move(makeRow), std::move(text)));
}

} // namespace kuvra::phone
