#pragma once

#include "channel_value.h"
#include "messenger.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kuvra {

// A named channel on a messenger. The plug-in side sets the handler; the app side invokes
// methods and awaits the one answer.
class MethodChannel {
public:
    MethodChannel(Messenger &messenger, QString name);

    const QString &name() const { return name_; }

    void setMethodCallHandler(MethodCallHandler handler) const;

    // The success value; throws PlatformError for an error answer, NotImplemented when the
    // plug-in does not know the method and MissingPlugin when no plug-in serves the channel.
    QCoro::Task<ChannelValue> invoke(QString method, ChannelValue arguments = {}) const;

private:
    Messenger *messenger_;
    QString name_;
};

} // namespace kuvra
