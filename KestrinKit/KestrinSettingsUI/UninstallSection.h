#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrin {

class SettingsCard;

// A card with one row that removes the application through the uninstaller. It is there
// only while the uninstaller holds a configuration, read again each time it is shown.
class UninstallSection : public QWidget {
    Q_OBJECT

public:
    // The uninstaller as the section sees it; live() is the application's Uninstaller.
    struct Uninstall {
        std::function<std::optional<QString>()> appName; // none without a configuration
        std::function<void()> start;

        static Uninstall live();
    };

    explicit UninstallSection(Uninstall uninstall = Uninstall::live(), QWidget* parent = nullptr);

    // Reads the configuration again; shown or hidden accordingly. A hidden section gets no
    // show event: its host calls this when the configuration may have come since.
    void refresh();
    SettingsCard* card() const { return m_card; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Uninstall m_uninstall;
    QPointer<SettingsCard> m_card;
    QString m_shownName;
    bool m_hiddenHere = false;
};

} // namespace kestrin
