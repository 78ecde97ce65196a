#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingsSectionInfo.h"

#include <QAbstractButton>

namespace kestrin {

// A search result's section header: the section's tile, its title and a chevron; the whole
// rectangle is the button.
class SectionHeaderButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SectionHeaderButton(const SettingsSectionInfo& section, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    SettingsSectionInfo m_section;
};

} // namespace kestrin
