#pragma once

#include "KestrinKit/KestrinSettingsUI/ChoiceModel.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kestrin {

class ChoiceTile;

// A row of large tiles sharing the width, 12 pixels apart and inset 14: one per option with
// its preview and caption; the chosen one is marked, a click anywhere on a tile chooses it.
class ChoiceTiles : public QWidget {
    Q_OBJECT

public:
    using Preview = std::function<QWidget*(int index)>;

    template <class Option>
    ChoiceTiles(Binding<Option> selection, QList<Option> options, std::function<QString(const Option&)> title,
                std::function<QWidget*(const Option&)> preview, QWidget* parent = nullptr)
        : ChoiceTiles(ChoiceModel::of(selection, options, std::move(title)),
                      [options, preview](int index) { return preview(options[index]); }, parent)
    {
    }
    ChoiceTiles(ChoiceModel model, Preview preview, QWidget* parent = nullptr);

    const QList<ChoiceTile*>& tiles() const { return m_tiles; }

private:
    void refresh();

    ChoiceModel m_model;
    QList<ChoiceTile*> m_tiles;
};

} // namespace kestrin
