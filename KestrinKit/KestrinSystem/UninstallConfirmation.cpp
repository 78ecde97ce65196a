/*
 * Builds and runs the modal question asked before an uninstall. The constructor lays out the
 * warning icon, the texts, the check box and the two buttons, and wires the buttons to accept()
 * and reject(). ask() then runs the dialog and turns its result and the state of the check box
 * into one answer.
 */
#include "KestrinKit/KestrinSystem/UninstallConfirmation.h"

#include "KestrinKit/KestrinSystem/SystemText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kestrin {

namespace {

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so that a name or note containing markup characters is shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

UninstallConfirmation::UninstallConfirmation(const QString& message, const QString& text, const QString& keepNote,
                                             QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(message);
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));

    auto* title = wrappingLabel(message, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    m_keepData = new QCheckBox(systemText("Keep my data and settings"), this);
    auto* note = wrappingLabel(keepNote, this);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setMaximumWidth(260);

    auto* buttons = new QDialogButtonBox(this);
    m_uninstall = buttons->addButton(systemText("Uninstall"), QDialogButtonBox::DestructiveRole);
    m_cancel = buttons->addButton(systemText("Cancel"), QDialogButtonBox::RejectRole);
    // Push buttons in a dialog are auto-default, so one that has the focus would answer Return.
    // Switching that off keeps Return away from this button even after the user tabs to it.
    m_uninstall->setAutoDefault(false);
    m_cancel->setDefault(true);
    m_cancel->setFocus();
    // A button box emits no accepted() for a destructive button, so without this connection a
    // click would not close the dialog.
    connect(m_uninstall, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* accessory = new QVBoxLayout;
    accessory->setSpacing(4);
    accessory->addWidget(m_keepData);
    accessory->addWidget(note);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(wrappingLabel(text, this));
    texts->addLayout(accessory);

    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

std::optional<bool> UninstallConfirmation::ask()
{
    // Cancel, Escape and closing the window all end here. None is not the same as false, which
    // means uninstall and remove the data too.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_keepData->isChecked();
}

} // namespace kestrin
