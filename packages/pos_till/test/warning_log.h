/*
 * Gathers the text of Qt warnings in one process-wide list for as long as an instance lives, then
 * hands messages back to the earlier handler.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace kuvra::testing {

// Warnings written while it lives.
class WarningLog {
public:
    WarningLog()
    {
        // The static list outlives an instance, so old warnings would otherwise still be in it.
        lines().clear();
        previous_ = qInstallMessageHandler(&WarningLog::keep);
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            lines().append(message);
    }
    QtMessageHandler previous_;
};

} // namespace kuvra::testing
