#pragma once

#include <QWidget>

#include <functional>

namespace kuvra {

class ProviderContainer;

// Holds one section page in a provider scope of its own, below the scope it is placed under, with
// exactly the section's overrides, so those reach that page alone. The page is built the first
// time the holder shows (or when asked), once the holder sits in the app's widgets.
class SectionScope final : public QWidget {
    Q_OBJECT
public:
    using Overrides = std::function<void(ProviderContainer &scope)>;
    using Build = std::function<QWidget *(ProviderContainer &scope)>;

    SectionScope(Overrides overrides, Build build, QWidget *parent = nullptr);

    // Builds the page now unless it is built; StateError when no scope is above the holder.
    QWidget *page();
    bool built() const { return page_ != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Overrides overrides_;
    Build build_;
    QWidget *page_ = nullptr;
};

} // namespace kuvra
