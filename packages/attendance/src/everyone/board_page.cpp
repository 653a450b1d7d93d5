/*
 * Joins the backend's board with its people list into one Board and shows that as a long list in
 * three sections. Control starts at the first showEvent, which hands placeWatched a reader
 * wrapping read and a builder calling build. From then on the Board is shared and const, because
 * the list makes its rows later through functions that index into it. An answer of the wrong kind
 * ends read with an exception, whereas an unreadable name or time within an entry only leaves a
 * blank.
 */
#include "board_page.h"

#include "attendance/clock/attendance_icons.h"
#include "attendance/everyone/manager_page.h"
#include "attendance/records/moment.h"
#include "attendance_strings.h"

#include "sync/json_read.h"
#include "ui/section/long_list.h"
#include "ui/section/section_list.h"

#include <QSet>

namespace kuvra {
namespace {

using Json = nlohmann::json;

const auto &texts() { return attendanceStrings().current(); }

using json::valueAt;

// Gives an empty string when the value is not text, so one odd entry leaves a blank in its row
// instead of throwing while the list makes it.
QString textAt(const Json &object, const char *key)
{
    const Json &value = valueAt(object, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The moment under key in local time, or nothing when the Head sent none that reads.
QString momentAt(const Json &entry, const char *key)
{
    const QString text = textAt(entry, key);
    if (text.isEmpty())
        return QString();
    // Rows are made after read has finished, so a time that does not parse is caught here and
    // shown as blank.
    try {
        return when(parseMoment(text));
    } catch (const KuvraError &) {
        return QString();
    }
}

QWidget *row(char16_t icon, const QString &title, const QString &subtitle, const char *name)
{
    auto *shown = new ListRow(title, subtitle, nullptr, icon);
    shown->setObjectName(QString::fromLatin1(name));
    return shown;
}

// Splits the entries by whether "in" is JSON true, keeping the Head's order in each group: true,
// false, true gives two rows at work and one clocked out.
QWidget *build(const std::shared_ptr<const Board> &board)
{
    const auto &words = texts().board;
    // These hold pointers into board->here, not copies. They stay valid because the Board is const
    // and each function that uses them also captures board.
    auto atWork = std::make_shared<std::vector<const Json *>>();
    auto out = std::make_shared<std::vector<const Json *>>();
    for (const Json &entry : board->here)
        (valueAt(entry, "in") == true ? atWork : out)->push_back(&entry);

    const auto heading = [](const QString &text, const char *name) {
        return LongList::headingPart([text, name] { return everyone::titleRow(text, name); }, text);
    };
    std::vector<LongList::Part> parts;
    parts.push_back(heading(words.atWork.arg(qlonglong(atWork->size())), "atWorkHeading"));
    // at is the index within this section, not within the whole list, so it goes straight into
    // atWork.
    parts.push_back({int(atWork->size()),
                     [board, atWork](int at) {
                         const Json &entry = *atWork->at(std::size_t(at));
                         return row(attendanceIcons::work, textAt(entry, "name"),
                                    texts().board.inSince.arg(momentAt(entry, "since")), "atWorkRow");
                     },
                     [board, atWork](int at) { return textAt(*atWork->at(std::size_t(at)), "name"); }});
    parts.push_back(heading(words.clockedOut.arg(qlonglong(out->size())), "clockedOutHeading"));
    parts.push_back({int(out->size()),
                     [board, out](int at) {
                         const Json &entry = *out->at(std::size_t(at));
                         return row(attendanceIcons::home, textAt(entry, "name"), momentAt(entry, "last"),
                                    "clockedOutRow");
                     },
                     [board, out](int at) { return textAt(*out->at(std::size_t(at)), "name"); }});
    parts.push_back(heading(words.notClockedIn.arg(qlonglong(board->absent.size())), "absentHeading"));
    parts.push_back({int(board->absent.size()),
                     [board](int at) {
                         return row(attendanceIcons::question, board->absent.at(std::size_t(at)).second, QString(),
                                    "absentRow");
                     },
                     [board](int at) { return board->absent.at(std::size_t(at)).second; }});
    return longList(std::move(parts));
}

} // namespace

BoardPage::BoardPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("boardPage"));
    // showEvent casts layout() to QVBoxLayout, so pageColumn has to give the page one here.
    everyone::pageColumn(this, texts().board.title);
}

void BoardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown many times; the flag lets only the first show place the list.
    if (std::exchange(placed_, true))
        return;
    // Shared: the list's rows read the board while they come into view.
    using Shared = std::shared_ptr<const Board>;
    everyone::placeWatched<Shared>(
        this, static_cast<QVBoxLayout *>(layout()), everyone::backendOf(this),
        [](std::shared_ptr<AttendanceBackend> backend) -> QCoro::Task<Shared> {
            auto reading = read(std::move(backend));
            Board board = co_await reading;
            co_return std::make_shared<const Board>(std::move(board));
        },
        [](const Shared &board, std::function<void()>) { return build(board); });
}

QCoro::Task<Board> BoardPage::read(std::shared_ptr<AttendanceBackend> backend)
{
    auto reading = backend->call(QStringLiteral("attendance.board"));
    const Json entries = co_await reading;
    if (!entries.is_array())
        throw TypeError("The board is not a list but " + json::kindName(entries));
    Board board;
    // Ids of those with an entry, to keep them out of absent below. An entry whose person is not
    // text is still listed in here but adds no id.
    QSet<QString> onBoard;
    for (const Json &entry : entries) {
        json::requireObject(entry, "A board entry");
        board.here.push_back(entry);
        if (valueAt(entry, "person").is_string())
            onBoard.insert(textAt(entry, "person"));
    }

    auto listing = backend->call(QStringLiteral("people.list"));
    const Json answer = co_await listing;
    json::requireObject(answer, "The people list");
    for (const Json &person : json::requireArrayField(answer, "people")) {
        json::requireObject(person, "A person");
        // Comes before the checks of roles, id and name, so those fields of an inactive person
        // cannot fail the read.
        if (valueAt(person, "active") != true)
            continue;
        const Json &roles = json::requireArrayField(person, "roles");
        if (std::find(roles.begin(), roles.end(), Json("owner")) != roles.end())
            continue;
        const QString id = QString::fromStdString(json::requireString(person, "id"));
        if (onBoard.contains(id))
            continue;
        // With A on the board, B not on it and C an owner not on it, only B gets this far.
        board.absent.emplace_back(id, QString::fromStdString(json::requireString(person, "name")));
    }
    co_return board;
}

} // namespace kuvra
