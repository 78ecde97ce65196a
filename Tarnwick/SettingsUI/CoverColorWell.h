#pragma once

#include <QAbstractButton>

namespace tarnwick {

class SettingsStore;

// The swatch of the desktop cover's colour: shows the stored colour (the default dark grey
// when the stored text is no colour) and opens a colour dialog; a picked colour is stored
// as "#RRGGBB" in sRGB.
class CoverColorWell : public QAbstractButton {
    Q_OBJECT

public:
    explicit CoverColorWell(SettingsStore& store, QWidget* parent = nullptr);

    // The colour shown for a stored text.
    static QColor shown(const QString& stored);
    // The text stored for a picked colour; none when it cannot be had in sRGB.
    static std::optional<QString> stored(const QColor& picked);
    void pick(const QColor& color);

    QSize sizeHint() const override { return {44, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsStore& m_store;
};

} // namespace tarnwick
