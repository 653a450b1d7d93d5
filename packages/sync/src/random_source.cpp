/*
 * Supplies random bytes from the operating system's generator through one object shared by the
 * whole process.
 */
#include "random_source.h"

#include <botan/system_rng.h>

namespace kuvra {
namespace {

class SecureRandom final : public RandomSource {
public:
    QByteArray bytes(qsizetype count) override
    {
        // The buffer can start uninitialised because randomize fills all of it.
        QByteArray out(count, Qt::Uninitialized);
        Botan::system_rng().randomize(reinterpret_cast<uint8_t *>(out.data()),
                                      static_cast<size_t>(count));
        return out;
    }
};

} // namespace

RandomSource &RandomSource::secure()
{
    static SecureRandom source;
    return source;
}

} // namespace kuvra
