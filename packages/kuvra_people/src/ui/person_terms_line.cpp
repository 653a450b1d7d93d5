/*
 * Turns one "terms.people" answer into a single row of text, or into nothing. The constructor
 * hides the widget and starts load(), which waits for the answer, has textFor() choose the wording
 * and only then adds the row and shows the widget. textFor() uses no widget state, so the wording
 * can be worked out from an answer alone.
 */
#include "person_terms_line.h"

#include "head_link/shell_link.h"
#include "kuvra_strings.h"
#include "sync/detach.h"
#include "ui/section/section_list.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char16_t gavelIcon = 0xE90E;

} // namespace

PersonTermsLine::PersonTermsLine(std::shared_ptr<ShellLink> link, QString personId, QWidget *parent)
    : QWidget(parent), personId_(std::move(personId))
{
    setObjectName(QStringLiteral("personTermsLine"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Hidden explicitly, so showing the parent does not reveal an empty line; only the end of
    // load() undoes this.
    hide();
    detach(load(std::move(link)), "terms line");
}

// Versions are compared as exact text. With version "3", an entry listing ["2", "3"] and a valid
// time counts as accepted, while ["2"] or the number 3 does not. A person with no entry gets the
// not-accepted text; if several entries match, the first one decides.
std::optional<QString> PersonTermsLine::textFor(const nlohmann::json &answer, const QString &personId)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto version = answer.find("version");
    const auto people = answer.find("people");
    if (version == answer.end() || !version->is_string() || people == answer.end() || !people->is_array())
        return std::nullopt;
    const QString current = QString::fromStdString(version->get<std::string>());
    const std::string wanted = personId.toStdString();
    const nlohmann::json *entry = nullptr;
    for (const auto &person : *people) {
        // contains() must come before the lookup, because operator[] on a const JSON object
        // requires the key to exist.
        if (person.is_object() && person.contains("person") && person["person"] == wanted) {
            entry = &person;
            break;
        }
    }
    bool accepted = false;
    std::optional<QDateTime> at;
    if (entry) {
        if (const auto versions = entry->find("versions"); versions != entry->end() && versions->is_array()) {
            for (const auto &v : *versions)
                accepted = accepted || (v.is_string() && v.get<std::string>() == version->get<std::string>());
        }
        if (const auto time = entry->find("at"); time != entry->end() && time->is_string()) {
            const QDateTime parsed = QDateTime::fromString(QString::fromStdString(time->get<std::string>()), Qt::ISODateWithMs);
            // The date shown is the local one, which can differ from the date in the answer: 23:30
            // UTC on 5 March is already 6 March at UTC+1.
            if (parsed.isValid())
                at = parsed.toLocalTime();
        }
    }
    const auto &texts = kuvraStrings().current().personTerms;
    // Both parts are needed: an accepted version without a readable time falls through to the
    // not-accepted text.
    if (accepted && at)
        return texts.accepted.arg(current, at->toString(QStringLiteral("d/M/yyyy")));
    return texts.notAccepted.arg(current);
}

QCoro::Task<void> PersonTermsLine::load(std::shared_ptr<ShellLink> link)
{
    QPointer<PersonTermsLine> self(this);
    nlohmann::json answer;
    try {
        auto asking = link->call(QStringLiteral("terms.people"), nlohmann::json::object());
        answer = co_await asking;
    } catch (const std::exception &failure) {
        qDebug().noquote() << "The terms line stays hidden:" << failure.what();
        co_return;
    }
    // The widget may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    const auto text = textFor(answer, personId_);
    if (!text)
        co_return;
    text_ = *text;
    auto *row = new ListRow(text_, QString(), nullptr, gavelIcon);
    row->setObjectName(QStringLiteral("personTermsRow"));
    layout()->addWidget(row);
    show();
}

} // namespace kuvra
