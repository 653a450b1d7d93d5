/*
 * Words a key failure from its kind and message: "No key" of kind Unavailable becomes
 * "KeyError(unavailable): No key".
 */
#include "key_error.h"

namespace kuvra::sigilbox {
namespace {

const char *codeOf(KeyError::Kind kind)
{
    switch (kind) {
    case KeyError::Kind::Cancelled:
        return "cancelled";
    case KeyError::Kind::Unavailable:
        return "unavailable";
    case KeyError::Kind::Failed:
        // Leaves the switch for the shared return, which also covers a value outside the enum.
        break;
    }
    return "failed";
}

} // namespace

KeyError::KeyError(Kind kind, const QString &message)
    : KuvraError("KeyError", message.toStdString(),
                 std::string("KeyError(") + codeOf(kind) + "): " + message.toStdString()),
      kind_(kind)
{
}

QString KeyError::code() const
{
    return QString::fromLatin1(codeOf(kind_));
}

} // namespace kuvra::sigilbox
