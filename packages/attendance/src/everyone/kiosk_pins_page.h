#pragma once

#include <QWidget>

namespace kuvra {

class KioskPinsPage final : public QWidget {
    Q_OBJECT
public:
    explicit KioskPinsPage(QWidget *parent = nullptr);
};

} // namespace kuvra
