/*
 * Makes the shared colour dialog on first use and passes its changes on to the one bridge that is
 * listening.
 */
#include "Tarnwick/Editor/Styles/Popover/ColorPanel.h"

#include "Tarnwick/Editor/Styles/Popover/ColorPanelBridge.h"

#include <QColorDialog>

namespace tarnwick {

ColorPanel::ColorPanel() = default;

ColorPanel::~ColorPanel() = default;

QColorDialog& ColorPanel::dialog()
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QColorDialog>();
        m_dialog->setModal(false);
        m_dialog->setOption(QColorDialog::ShowAlphaChannel, false);
        // Picking happens live; there is nothing to confirm.
        m_dialog->setOption(QColorDialog::NoButtons, true);
        // Showing the panel leaves the keyboard with the window that has it.
        m_dialog->setAttribute(Qt::WA_ShowWithoutActivating);
        connect(m_dialog.get(), &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            // Looked up at each change, so a single connection serves every bridge in turn; with
            // none listening the change is dropped.
            if (m_listening)
                m_listening->colorChanged(color);
        });
    }
    return *m_dialog;
}

void ColorPanel::listen(ColorPanelBridge* bridge)
{
    m_listening = bridge;
}

} // namespace tarnwick
