#pragma once

#include <nlohmann/json.hpp>
#include <QHash>
#include <QString>

namespace kuvra::announcements {

// Branch ids to their labels, from the options' "branches"; a later duplicate id wins.
using BranchLabels = QHash<QString, QString>;

// TypeError when "branches" or "roles" is neither missing, none nor a list of objects with a
// text "key", or a branch's "label" is neither a text nor none.
BranchLabels branchLabels(const nlohmann::json &options);
// Checks the options as the screens read them (above).
void requireOptions(const nlohmann::json &options);

// "Everyone", a branch ("Jakarta branch" / "Cabang Jakarta", the id when it has no label) or a
// role (roleLabel). Anything that is not a branch or role with a text key is everyone.
QString audienceLabel(const nlohmann::json &kind, const nlohmann::json &key, const BranchLabels &branches);
// "Admin"; a branch's manager ("manager@" and the branch id) as "Manager of " and the branch's
// label, or its id; any other role as it is.
QString roleLabel(const QString &role, const BranchLabels &branches);

} // namespace kuvra::announcements
