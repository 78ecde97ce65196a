#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace tarnwick {

class SegmentTile;

// A row of equal tiles, 8 apart, one per option, for choosing one value: the tile of the
// current value is selected, a click hands its value to `pick`. Values are the options' enum
// values as integers.
class Segments : public QWidget {
    Q_OBJECT

public:
    using Option = std::pair<int, QString>;

    Segments(const QList<Option>& options, int selection, std::function<void(int)> pick, QWidget* parent = nullptr);

    const QList<SegmentTile*>& tiles() const { return m_tiles; }

private:
    QList<SegmentTile*> m_tiles;
};

} // namespace tarnwick
