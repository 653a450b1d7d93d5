#include "board_page.h"

#include "attendance/clock/attendance_icons.h"
#include "attendance/everyone/manager_page.h"
#include "attendance/records/moment.h"
#include "attendance_strings.h"

#include "sync/json_read.h"
#include "ui/section/section_list.h"

#include <QSet>

namespace kuvra {
namespace {

using Json = nlohmann::json;

const auto &texts() { return attendanceStrings().current(); }

using json::valueAt;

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

QWidget *build(const Board &board)
{
    const auto &words = texts().board;
    std::vector<const Json *> atWork;
    std::vector<const Json *> out;
    for (const Json &entry : board.here)
        (valueAt(entry, "in") == true ? atWork : out).push_back(&entry);

    QList<QWidget *> rows;
    rows.append(everyone::titleRow(words.atWork.arg(atWork.size()), "atWorkHeading"));
    for (const Json *entry : atWork)
        rows.append(row(attendanceIcons::work, textAt(*entry, "name"), words.inSince.arg(momentAt(*entry, "since")),
                        "atWorkRow"));
    rows.append(everyone::titleRow(words.clockedOut.arg(out.size()), "clockedOutHeading"));
    for (const Json *entry : out)
        rows.append(row(attendanceIcons::home, textAt(*entry, "name"), momentAt(*entry, "last"), "clockedOutRow"));
    rows.append(everyone::titleRow(words.notClockedIn.arg(board.absent.size()), "absentHeading"));
    for (const auto &[id, name] : board.absent)
        rows.append(row(attendanceIcons::question, name, QString(), "absentRow"));
    return scrollingList(rows);
}

} // namespace

BoardPage::BoardPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("boardPage"));
    everyone::pageColumn(this, texts().board.title);
}

void BoardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(placed_, true))
        return;
    everyone::placeWatched<Board>(this, static_cast<QVBoxLayout *>(layout()), everyone::backendOf(this), &read,
                                  [](const Board &board, std::function<void()>) { return build(board); });
}

QCoro::Task<Board> BoardPage::read(std::shared_ptr<AttendanceBackend> backend)
{
    auto reading = backend->call(QStringLiteral("attendance.board"));
    const Json entries = co_await reading;
    if (!entries.is_array())
        throw TypeError("The board is not a list but " + json::kindName(entries));
    Board board;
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
        if (valueAt(person, "active") != true)
            continue;
        const Json &roles = json::requireArrayField(person, "roles");
        if (std::find(roles.begin(), roles.end(), Json("owner")) != roles.end())
            continue;
        const QString id = QString::fromStdString(json::requireString(person, "id"));
        if (onBoard.contains(id))
            continue;
        board.absent.emplace_back(id, QString::fromStdString(json::requireString(person, "name")));
    }
    co_return board;
}

} // namespace kuvra
