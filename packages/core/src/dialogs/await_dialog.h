#pragma once

#include <QCoro/QCoroTask>

class QDialog;

namespace kuvra {

// Opens dialog window-modally and completes with its result code once it finishes, without a
// nested event loop. A dialog destroyed before it finishes counts as rejected. The caller keeps
// ownership; after the await, check that the screen that asked is still there.
QCoro::Task<int> awaitDialog(QDialog *dialog);

} // namespace kuvra
