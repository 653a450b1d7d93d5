/*
 * Converts between text and the integers the locations page works with. The parsers trim each
 * number and match it whole against a pattern before converting, so trailing characters give
 * nothing instead of a partly read number. Coordinates go through double on the way to and from
 * millionths of a degree.
 */
#include "coordinates.h"

#include "attendance/records/punch_draft.h"

#include "sync/errors.h"

#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>

namespace kuvra {
namespace {

std::optional<double> parseNumber(const QString &piece)
{
    // Takes "7", "7." and ".5" but not "."; it also keeps out "inf" and "nan", which from_chars
    // would read.
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    const QString trimmed = piece.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    // from_chars takes no "+"; the pattern has already said the text is a number.
    const std::string text = (trimmed.startsWith(u'+') ? trimmed.mid(1) : trimmed).toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1e999" fits the pattern but overflows a double, so from_chars reports an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString degreesText(std::int64_t e6)
{
    const double degrees = static_cast<double>(e6) / 1'000'000.0;
    char buffer[64];
    // A 64-bit count of millionths has at most 13 digits before the point, so the buffer has room
    // to spare.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<int>(written.ptr - buffer));
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseCoordinates(const QString &text)
{
    // "7.5, -0.25" gives 7500000 and -250000; a third piece, even an empty one, gives nothing.
    const QStringList pieces = text.split(u',');
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<double> latitude = parseNumber(pieces[0]);
    const std::optional<double> longitude = parseNumber(pieces[1]);
    if (!latitude || !longitude)
        return std::nullopt;
    try {
        return std::pair(toE6(*latitude), toE6(*longitude));
    } catch (const KuvraError &) {
        // Degrees too large for millionths in 64 bits.
        return std::nullopt;
    }
}

std::optional<std::int64_t> parseWholeNumber(const QString &text)
{
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    // ok turns false when the number does not fit 64 bits, as with "9223372036854775808".
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace kuvra
