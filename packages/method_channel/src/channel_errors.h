#pragma once

#include "channel_value.h"

#include "sync/errors.h"

#include <QString>

namespace kuvra {

// A plug-in's error answer, with its code, message and details.
class PlatformError : public KuvraError {
public:
    PlatformError(QString code, QString message, ChannelValue details = {});

    const QString &code() const noexcept { return code_; }
    const QString &text() const noexcept { return text_; }
    const ChannelValue &details() const noexcept { return details_; }

private:
    QString code_;
    QString text_;
    ChannelValue details_;
};

// The plug-in serving the channel does not know the method.
class NotImplemented : public KuvraError {
public:
    NotImplemented(const QString &channel, const QString &method);
};

// No plug-in serves the channel at all.
class MissingPlugin : public KuvraError {
public:
    MissingPlugin(const QString &channel, const QString &method);
};

} // namespace kuvra
