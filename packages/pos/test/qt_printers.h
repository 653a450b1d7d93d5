/*
 * Lets GoogleTest print QString values in quotes and QDateTime values as ISO text with
 * milliseconds.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <ostream>

// Readable failure output for Qt values.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QDateTime &moment, std::ostream *out)
{
    *out << moment.toString(Qt::ISODateWithMs).toStdString();
}
