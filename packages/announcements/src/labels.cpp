/*
 * Turns options and audience values held as JSON into display names in the current language.
 * keyedList checks the shape of a list, branchLabels builds the id-to-label map from it, and the
 * two label functions look ids up in that map, audienceLabel passing roles on to roleLabel.
 * Options of the wrong shape throw, while a branch id absent from the map is shown as itself.
 */
#include "labels.h"

#include "announcements_strings.h"

#include "sync/errors.h"

namespace kuvra::announcements {
namespace {

using Json = nlohmann::json;

QString text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

// The list at key: none when missing or null; TypeError unless every element is an object
// with a text "key".
const Json &keyedList(const Json &options, const char *key)
{
    // Static because the function returns a reference, which must outlive the call. The other
    // return points into options and holds only as long as options does.
    static const Json empty = Json::array();
    const auto found = options.find(key);
    if (found == options.end() || found->is_null())
        return empty;
    if (!found->is_array())
        throw TypeError(std::string("\"") + key + "\" is not a list");
    for (const Json &entry : *found) {
        if (!entry.is_object() || !entry.contains("key") || !entry.at("key").is_string())
            throw TypeError(std::string("An entry of \"") + key + "\" has no text \"key\"");
    }
    return *found;
}

} // namespace

BranchLabels branchLabels(const Json &options)
{
    BranchLabels labels;
    for (const Json &branch : keyedList(options, "branches")) {
        const auto label = branch.find("label");
        const QString id = text(branch.at("key"));
        if (label == branch.end() || label->is_null())
            labels.insert(id, id);
        else if (label->is_string())
            labels.insert(id, text(*label));
        else
            throw TypeError("A branch's \"label\" is not a text");
    }
    return labels;
}

void requireOptions(const Json &options)
{
    // find gives end() on a value that is not an object, so without this check an array would pass
    // as options with no lists.
    if (!options.is_object())
        throw TypeError("The options are not an object");
    branchLabels(options);
    keyedList(options, "roles");
}

QString audienceLabel(const Json &kind, const Json &key, const BranchLabels &branches)
{
    const auto &strings = announcementsStrings().current();
    if (kind == "branch" && key.is_string())
        return strings.audience.branch.arg(branches.value(text(key), text(key)));
    if (kind == "role" && key.is_string())
        return roleLabel(text(key), branches);
    return strings.audience.everyone;
}

QString roleLabel(const QString &role, const BranchLabels &branches)
{
    const auto &strings = announcementsStrings().current();
    static const QString manager = QStringLiteral("manager@");
    if (role == QLatin1String("admin"))
        return strings.roles.admin;
    if (role.startsWith(manager)) {
        // For "manager@jkt" this drops the 8-character prefix and looks up "jkt".
        const QString branch = role.mid(manager.size());
        return strings.roles.managerOf.arg(branches.value(branch, branch));
    }
    return role;
}

} // namespace kuvra::announcements
