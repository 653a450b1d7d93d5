#include "app_version.h"

#include <QStringList>

#include <algorithm>

namespace kuvra {
namespace {

// The part's digits without leading zeros; empty for 0 and for anything that is not a number.
// Comparing these by length, then digit by digit, orders parts of any size without overflow.
QStringView significantDigits(QStringView part)
{
    if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    while (!part.isEmpty() && part.front() == u'0')
        part = part.mid(1);
    return part;
}

int comparePart(QStringView a, QStringView b)
{
    const QStringView x = significantDigits(a);
    const QStringView y = significantDigits(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int byDigits = x.compare(y);
    return byDigits < 0 ? -1 : (byDigits > 0 ? 1 : 0);
}

} // namespace

int compareAppVersions(const QString &a, const QString &b)
{
    const QList<QStringView> left = QStringView(a).split(u'.');
    const QList<QStringView> right = QStringView(b).split(u'.');
    const qsizetype parts = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < parts; ++i) {
        const int order = comparePart(i < left.size() ? left[i] : QStringView(), i < right.size() ? right[i] : QStringView());
        if (order != 0)
            return order;
    }
    return 0;
}

} // namespace kuvra
