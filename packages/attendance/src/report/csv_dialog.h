#pragma once

#include <QDialog>

namespace kuvra {

// An export's CSV for copying: how many rows it has, a reminder that the export is logged and
// that the data is personal, "Copy CSV" (as often as wanted; the dialog stays) and "Done". The
// text lives only here and on the clipboard once copied.
class CsvDialog final : public QDialog {
    Q_OBJECT
public:
    CsvDialog(QString csv, std::int64_t rows, QWidget *parent = nullptr);

private:
    void copy();

    QString csv_;
};

} // namespace kuvra
