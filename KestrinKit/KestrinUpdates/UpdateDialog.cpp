/*
 * Shows a stored update with its news and turns the user's choice into a callback on the package
 * path. The constructor builds the whole window and wires the three buttons; no other state
 * changes afterwards. Installing and revealing both run their action and then accept the dialog,
 * whereas declining rejects it, so the dialog's result alone does not tell the first two apart.
 */
#include "KestrinKit/KestrinUpdates/UpdateDialog.h"

#include "KestrinKit/KestrinChangelog/OfflineTextBrowser.h"
#include "KestrinKit/KestrinUpdates/UpdatesText.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrin {

UpdateDialog::UpdateDialog(const UpdateOffer& offer, const QString& currentVersion, Actions actions, QWidget* parent)
    : QDialog(parent), m_headline(new QLabel(this)), m_notes(new OfflineTextBrowser(this)),
      m_later(new QPushButton(updatesText("Not Now"), this)), m_reveal(new QPushButton(updatesText("Show in Folder"), this)),
      m_install(new QPushButton(updatesText("Install…"), this))
{
    setWindowTitle(updatesText("Software Update"));
    setMinimumSize(420, 320);
    resize(520, 420);

    QFont bold = m_headline->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    bold.setWeight(QFont::DemiBold);
    m_headline->setFont(bold);
    // Version strings are shown literally; with Qt's automatic format, a text that looks like
    // markup would be rendered.
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    m_headline->setText(updatesText("Version %1 is available").arg(offer.item.version));
    auto* detail = new QLabel(updatesText("You have version %1. The download is verified; installing opens it in your "
                                        "software installer.")
                                  .arg(currentVersion),
                              this);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);

    // The feed's news is HTML or plain text; the browser loads nothing either way.
    if (Qt::mightBeRichText(offer.item.notes))
        m_notes->setHtml(offer.item.notes);
    else
        m_notes->setPlainText(offer.item.notes);

    // The roles let the box order the buttons as the platform does. Its own accepted and rejected
    // signals stay unconnected, since each button is connected by itself below.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_later, QDialogButtonBox::RejectRole);
    buttons->addButton(m_reveal, QDialogButtonBox::ActionRole);
    buttons->addButton(m_install, QDialogButtonBox::AcceptRole);
    m_install->setDefault(true);
    // Copied for the handlers below: `offer` is a reference and may be gone by the time a button
    // is clicked.
    const QString path = offer.packagePath;
    // An empty action is skipped and the dialog still closes. The action runs first, while the
    // dialog is still open.
    connect(m_install, &QPushButton::clicked, this, [this, path, install = actions.install] {
        if (install)
            install(path);
        accept();
    });
    connect(m_reveal, &QPushButton::clicked, this, [this, path, reveal = actions.reveal] {
        if (reveal)
            reveal(path);
        accept();
    });
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_headline);
    column->addWidget(detail);
    // The stretch gives the news all the extra height when the window grows.
    column->addWidget(m_notes, 1);
    column->addWidget(buttons);
}

} // namespace kestrin
