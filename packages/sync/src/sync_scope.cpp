/*
 * Turns scopes into their text forms and back, and orders them by that text. The two prefixes
 * serve both toString and tryParse, so a scope that is written out reads back as an equal one.
 */
#include "sync_scope.h"

#include "errors.h"

namespace kuvra {
namespace {

const QString branchPrefix = QStringLiteral("branch:");
const QString kioskPrefix = QStringLiteral("kiosk:");

QString requireBranch(QString branchId)
{
    if (branchId.isEmpty())
        throw ArgumentError("A branch scope needs a branch id", "branch");
    return branchId;
}

} // namespace

std::string_view scopeLevelName(ScopeLevel level)
{
    switch (level) {
    case ScopeLevel::company: return "company";
    case ScopeLevel::branch: return "branch";
    case ScopeLevel::restricted: return "restricted";
    case ScopeLevel::kiosk: return "kiosk";
    }
    return "company";
}

SyncScope SyncScope::branch(QString branchId) { return SyncScope(ScopeLevel::branch, requireBranch(std::move(branchId))); }

SyncScope SyncScope::kiosk(QString branchId) { return SyncScope(ScopeLevel::kiosk, requireBranch(std::move(branchId))); }

std::optional<SyncScope> SyncScope::tryParse(const QString &text)
{
    if (text == u"company")
        return company();
    if (text == u"restricted")
        return restricted();
    // The length must exceed the prefix, so a bare "branch:" falls through to no scope instead of
    // reaching requireBranch, which would throw. Only the prefix is cut off: "branch:a:b" gives
    // the branch id "a:b".
    if (text.size() > branchPrefix.size() && text.startsWith(branchPrefix))
        return branch(text.mid(branchPrefix.size()));
    if (text.size() > kioskPrefix.size() && text.startsWith(kioskPrefix))
        return kiosk(text.mid(kioskPrefix.size()));
    return std::nullopt;
}

SyncScope SyncScope::parse(const QString &text)
{
    if (auto scope = tryParse(text))
        return *scope;
    throw FormatError("Not a sync scope");
}

QString SyncScope::toString() const
{
    switch (level_) {
    case ScopeLevel::company: return QStringLiteral("company");
    case ScopeLevel::restricted: return QStringLiteral("restricted");
    case ScopeLevel::branch: return branchPrefix + branch_;
    case ScopeLevel::kiosk: return kioskPrefix + branch_;
    }
    return {};
}

// Compares code units, not numbers or enum positions: "branch:10" sorts before "branch:9", and
// kiosk scopes come before restricted. Different scopes have different texts, so this agrees with
// operator==.
std::strong_ordering SyncScope::operator<=>(const SyncScope &other) const
{
    return QString::compare(toString(), other.toString(), Qt::CaseSensitive) <=> 0;
}

} // namespace kuvra
