#pragma once

#include "sync/approval_certificate.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace kuvra {
struct ApprovalRequest;
}

namespace kuvra::approvals {

class ApprovalBackend;

// Entries in the order they first came; putting a key again replaces its value in place.
template<typename V>
class OrderedMap {
public:
    void put(const QString &key, V value)
    {
        for (auto &entry : entries_) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(key, std::move(value));
    }
    const V *find(const QString &key) const
    {
        for (const auto &entry : entries_) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<QString, V>> entries_;
};

// A kind of change that can need approval: its label, and the keys of its details that the
// screens show, each with its label.
struct LookupAction {
    OrderedMap<QString> fields;
    QString label;
};

// One shown detail of a request.
struct Fact {
    QString label;
    QString value;
    bool operator==(const Fact &) const = default;
};

// The names behind the identifiers that approval screens show: changes by method, approvers by
// person and flows by id. Read once per load of the approval page and handed down unchanged.
struct ApprovalLookup {
    QString companyId;
    OrderedMap<LookupAction> actions;
    // In the reverse of the Head's order, the first certificate of a person winning.
    OrderedMap<ApprovalCertificate> approvers;
    // Empty when the device may not see flows.
    OrderedMap<QString> flows;

    // "approval.actions", then "approval.approvers", then, for an owner or a device that can sign
    // approvals, "approval.flows" (whose "forbidden" counts as none), one after another. Fails as
    // a whole at the first failing call or malformed entry (TypeError, FormatError).
    static QCoro::Task<std::shared_ptr<const ApprovalLookup>> read(std::shared_ptr<ApprovalBackend> backend);

    // "System" for "system", "Head" for "head-…", else the approver's name, else the id itself.
    QString name(const QString &id) const;
    QString actionLabel(const QString &method) const;
    // Each context field of the request's method that its metadata holds, in the fields' order.
    std::vector<Fact> facts(const ApprovalRequest &request) const;
    // The first three facts as "label: value", joined with ", ".
    QString summary(const ApprovalRequest &request) const;
    // Yes and No for booleans, "-" for null, texts as they are, anything else as its JSON text.
    static QString show(const nlohmann::json &value);
};

} // namespace kuvra::approvals
