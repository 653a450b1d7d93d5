#pragma once

#include "attendance/records/punch.h"

#include <QWidget>

#include <optional>

namespace kuvra {

// One punch in a list: a log-in or log-out icon, the title (the name when given, the kind and
// the moment), a subtitle of what applies (waiting, from outside the shop's network, the flags)
// and, for a punch the Head holds with flags, a flag in the error colour. It has no tap action.
class PunchTile final : public QWidget {
    Q_OBJECT
public:
    PunchTile(const Punch &punch, std::optional<QString> name, bool waiting, QWidget *parent = nullptr);

    static QString titleOf(const Punch &punch, const std::optional<QString> &name);
    static QString subtitleOf(const Punch &punch, bool waiting);
    static bool showsFlag(const Punch &punch, bool waiting) { return !waiting && !punch.flags.empty(); }
};

} // namespace kuvra
