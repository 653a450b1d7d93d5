#pragma once

#include "sync/random_source.h"

namespace kuvra::testing {

// Hands out the given bytes in order, then a counting pattern, so runs replay exactly.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(QByteArray script = {}) : script_(std::move(script)) {}

    QByteArray bytes(qsizetype count) override;
    void append(const QByteArray &more) { script_.append(more); }

private:
    QByteArray script_;
    qsizetype position_ = 0;
    unsigned char counter_ = 0;
};

} // namespace kuvra::testing
