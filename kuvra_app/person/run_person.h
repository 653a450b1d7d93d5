#pragma once

#include <QCoro/QCoroTask>

namespace kuvra {

// Person mode. Its workspace is not part of this build yet: it shows a plain notice saying so.
QCoro::Task<void> runPerson();

} // namespace kuvra
