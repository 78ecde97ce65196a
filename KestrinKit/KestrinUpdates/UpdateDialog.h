#pragma once

#include "KestrinKit/KestrinUpdates/UpdateOffer.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace kestrin {

class OfflineTextBrowser;

// Offers a downloaded and verified update with its news. Brackwen does not replace itself:
// Install hands the package to the desktop (xdg-open: a .deb opens in the software
// installer), Show in Folder shows where it lies.
class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString& path)> install;
        std::function<void(const QString& path)> reveal;
    };

    UpdateDialog(const UpdateOffer& offer, const QString& currentVersion, Actions actions, QWidget* parent = nullptr);

    QLabel* headline() const { return m_headline; }
    OfflineTextBrowser* notes() const { return m_notes; }
    QPushButton* installButton() const { return m_install; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* laterButton() const { return m_later; }

private:
    QLabel* m_headline;
    OfflineTextBrowser* m_notes;
    QPushButton* m_later;
    QPushButton* m_reveal;
    QPushButton* m_install;
};

} // namespace kestrin
