#pragma once

#include <QString>

#include <compare>
#include <optional>
#include <string_view>

namespace kuvra {

enum class ScopeLevel { company, branch, restricted, kiosk };

std::string_view scopeLevelName(ScopeLevel level);

// Which part of the company's data a row belongs to. Branch and kiosk scopes name their branch.
class SyncScope {
public:
    static SyncScope company() { return SyncScope(ScopeLevel::company, {}); }
    static SyncScope restricted() { return SyncScope(ScopeLevel::restricted, {}); }
    // ArgumentError when the branch id is empty.
    static SyncScope branch(QString branchId);
    static SyncScope kiosk(QString branchId);

    // "company", "restricted", "branch:<id>" or "kiosk:<id>", in exactly that case.
    static std::optional<SyncScope> tryParse(const QString &text);
    // FormatError "Not a sync scope".
    static SyncScope parse(const QString &text);

    ScopeLevel level() const { return level_; }
    // Empty for the company and restricted scopes.
    const QString &branchId() const { return branch_; }

    QString toString() const;

    bool operator==(const SyncScope &other) const = default;
    // Scopes order by their text forms.
    std::strong_ordering operator<=>(const SyncScope &other) const;

private:
    SyncScope(ScopeLevel level, QString branchId) : level_(level), branch_(std::move(branchId)) {}

    ScopeLevel level_;
    QString branch_;
};

} // namespace kuvra
