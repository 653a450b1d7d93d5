/*
 * Builds the texts of the errors that a failed channel call ends in, and hands them to KuvraError.
 */
#include "channel_errors.h"

namespace kuvra {

// The base is initialised before the members, so it still reads code and message before they are
// moved. Code "unavailable" with message "No key" gives "PlatformError(unavailable): No key".
PlatformError::PlatformError(QString code, QString message, ChannelValue details)
    : KuvraError("PlatformError", message.toStdString(),
                 "PlatformError(" + code.toStdString() + "): " + message.toStdString()),
      code_(std::move(code)),
      text_(std::move(message)),
      details_(std::move(details))
{
}

NotImplemented::NotImplemented(const QString &channel, const QString &method)
    : KuvraError("NotImplemented",
                 ("No implementation for " + method + " on channel " + channel).toStdString())
{
}

MissingPlugin::MissingPlugin(const QString &channel, const QString &method)
    : KuvraError("MissingPlugin",
                 ("No plug-in serves channel " + channel + " (method " + method + ")").toStdString())
{
}

} // namespace kuvra
