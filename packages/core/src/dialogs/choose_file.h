#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kuvra {

// What choosing a file asks for: an existing file to open, or a name to save under.
struct FileChoice {
    bool toSave = false;
    QString nameFilter;    // "JSON (*.json)"; empty for any file
    QString suggestedName; // the name offered first when saving
};

// Shows the desktop's file dialog over context and completes with the chosen path; none when the
// person cancels or the dialog goes before it finishes. No nested event loop.
QCoro::Task<std::optional<QString>> chooseFile(QWidget *context, FileChoice choice);

} // namespace kuvra
