#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace kuvra::sigilbox {

// Overwrites the buffer in place when this is its only holder. A buffer still shared with
// another copy is left alone: writing to it would only make a fresh copy and wipe that.
void wipe(QByteArray &bytes);
void wipe(QString &text);
void wipe(std::string &text);

} // namespace kuvra::sigilbox
