#pragma once

#include <QWidget>

namespace kuvra {

class LocationsPage final : public QWidget {
    Q_OBJECT
public:
    explicit LocationsPage(QWidget *parent = nullptr);
};

} // namespace kuvra
