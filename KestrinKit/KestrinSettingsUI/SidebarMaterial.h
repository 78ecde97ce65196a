#pragma once

#include <QWidget>

namespace kestrin {

// A sidebar's backdrop: the window colour of the palette, in its inactive shade while the
// window is not active (this desktop blends nothing behind windows).
class SidebarMaterial : public QWidget {
    Q_OBJECT

public:
    explicit SidebarMaterial(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace kestrin
