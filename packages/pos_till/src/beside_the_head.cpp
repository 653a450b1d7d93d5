/*
 * Judges a path by its last parts alone, without looking at the disk.
 */
#include "beside_the_head.h"

#include <QRegularExpression>
#include <QStringList>

namespace kuvra {

bool besideTheHead(const QString &path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators);
    const qsizetype count = parts.size();
    // The last part is the program itself: "Kuvra Head/Kuvra Work/till" has count 3 and matches.
    // Case matters.
    return count > 2 && parts[count - 2] == QStringLiteral("Kuvra Work") && parts[count - 3] == QStringLiteral("Kuvra Head");
}

} // namespace kuvra
