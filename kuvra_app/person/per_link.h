#pragma once

#include "head_link/shell_link.h"

#include <memory>
#include <unordered_map>

namespace kuvra {

// Values kept per person link without keeping the link alive: an entry goes with its link (it is
// dropped at the next use of the table), and a new link at a freed address never finds the old
// link's value.
template<typename Value>
class PerLink {
public:
    Value *find(const std::shared_ptr<ShellLink> &link)
    {
        forgetGone();
        const auto found = entries_.find(link.get());
        if (found == entries_.end() || found->second.link.lock() != link)
            return nullptr;
        return &found->second.value;
    }

    Value &put(const std::shared_ptr<ShellLink> &link, Value value)
    {
        forgetGone();
        entries_.insert_or_assign(link.get(), Entry{link, std::move(value)});
        return entries_.at(link.get()).value;
    }

    void erase(const std::shared_ptr<ShellLink> &link)
    {
        const auto found = entries_.find(link.get());
        if (found != entries_.end() && found->second.link.lock() == link)
            entries_.erase(found);
    }

    std::size_t size()
    {
        forgetGone();
        return entries_.size();
    }

private:
    struct Entry {
        std::weak_ptr<ShellLink> link;
        Value value;
    };

    void forgetGone()
    {
        std::erase_if(entries_, [](const auto &entry) { return entry.second.link.expired(); });
    }

    std::unordered_map<const ShellLink *, Entry> entries_;
};

} // namespace kuvra
