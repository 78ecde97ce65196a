#pragma once

#include "Tarnwick/Editor/Session/SizeLevel.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tarnwick {

class SizeTile;

// The five size tiles, 6 apart, smallest first; the tile of the current level is selected
// and a click hands its level to `pick`.
class Sizes : public QWidget {
    Q_OBJECT

public:
    Sizes(SizeLevel size, bool isText, std::function<void(SizeLevel)> pick, QWidget* parent = nullptr);

    const QList<SizeTile*>& tiles() const { return m_tiles; }

private:
    QList<SizeTile*> m_tiles;
};

} // namespace tarnwick
