#pragma once

#include "kuvra_people/kuvra_controller.h"
#include "kuvra_people/ui/workspace_pages.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QStackedWidget;

namespace kuvra {

class CountBadge;
class PhoneApprovalBackend;
class Sections;

// The home screen of person mode: the screen of the controller's phase. Not enrolled: the
// welcome page; enrolled with the terms unknown: the connecting screen; with terms to accept:
// the terms gate, a new one for each new list of terms; otherwise the workspace (Sections). A
// progress indicator while the phase loads, and the error page with "Try again", which builds
// the controller anew from the stored state, when it failed. Reads kuvraControllerProvider,
// kuvraConfigProvider and kuvraPagesProvider from its scope once it is placed in one.
class KuvraRoot final : public QWidget {
    Q_OBJECT
public:
    explicit KuvraRoot(QWidget *parent = nullptr);
    ~KuvraRoot() override;

    // The screen shown now, and the workspace when that is it.
    QWidget *screen() const { return screen_; }
    Sections *sections() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void follow();
    void retry();
    void present(QWidget *screen, QString kind, QString key);

    std::shared_ptr<KuvraController> controller_;
    QMetaObject::Connection following_;
    QPointer<QWidget> screen_;
    QString kind_;
    QString key_;
};

// The connecting screen: a progress indicator over "Connecting to the head…".
QWidget *makeKuvraConnecting();

// A tab's icon with its count: the plain icon without a count; with one, a badge with the full
// number while it is 1 or more.
class Badged final : public QWidget {
    Q_OBJECT
public:
    Badged(char16_t icon, KuvraSection::Badge count, QWidget *parent = nullptr);

    // Whether a badge shows, and its text.
    bool badgeShown() const;
    QString badgeText() const;

private:
    void refresh();

    KuvraSection::Badge count_;
    CountBadge *badge_ = nullptr;
};

// The workspace: the pages of buildShellPages as tabs in a bar at the bottom, the first four and
// "More" when there are six or more, the update banner above them, and the taps on the Head's
// notifications. Pages stay built while another tab shows; they are built again only for a new
// phone state, back-office flag or served set.
class Sections final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        ShellState phone;
        std::shared_ptr<ShellLink> link;
        bool backOffice = false;
        std::optional<QSet<QString>> serves;
        std::optional<QString> oldest;
        std::optional<QString> latest;
    };

    Sections(Values values, std::shared_ptr<KuvraConfig> config, std::shared_ptr<KuvraPages> pages,
             QWidget *parent = nullptr);
    ~Sections() override;

    // New values from the controller; pages are rebuilt only when what they are made from changed.
    void update(Values values);

    const std::vector<ShellPage> &pages() const { return pages_; }
    int selected() const;
    void select(int index);
    // The tabs on display: their ids in order ("more" for More).
    QStringList tabIds() const;
    QWidget *tabPage(int index) const;
    KuvraSection::Badge moreCount() const { return moreBadge_; }
    ConsoleTargetValue *target() const { return target_; }
    bool hasBackOffice() const { return hasBackOffice_; }
    // How often the pages were built.
    int builds() const { return builds_; }

    // What a notification tap names.
    void open(const std::optional<QString> &payload);

private:
    void build();
    void lay();
    void showBanner();
    void openOver(QWidget *page, const QString &title);
    QCoro::Task<void> followTaps(std::shared_ptr<KuvraNotifier::Taps> taps);

    Values values_;
    std::shared_ptr<KuvraConfig> config_;
    std::shared_ptr<KuvraPages> factories_;
    int selected_ = 0;
    std::optional<QString> dismissed_;
    std::vector<ShellPage> pages_;
    bool built_ = false;
    int builds_ = 0;
    bool hasBackOffice_ = false;
    ConsoleTargetValue *target_;
    KuvraSection::Badge moreBadge_;
    std::shared_ptr<PhoneApprovalBackend> approvals_;
    std::shared_ptr<KuvraNotifier::Taps> taps_;

    QWidget *banner_;
    QStackedWidget *stack_;
    QWidget *bar_;
    QHBoxLayout *barLayout_;
    std::vector<QWidget *> tabPages_;
    std::vector<QAbstractButton *> tabButtons_;
};

} // namespace kuvra
