#pragma once

#include "KestrinKit/KestrinSettingsUI/ChoiceModel.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace kestrin {

// Two or three short options side by side, the chosen one marked; as wide as its titles.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    template <class Option>
    SegmentedPicker(Binding<Option> selection, QList<Option> options, std::function<QString(const Option&)> title,
                    QWidget* parent = nullptr)
        : SegmentedPicker(ChoiceModel::of(std::move(selection), std::move(options), std::move(title)), parent)
    {
    }
    explicit SegmentedPicker(ChoiceModel model, QWidget* parent = nullptr);

    const QList<QAbstractButton*>& segments() const { return m_segments; }

private:
    void refresh();

    ChoiceModel m_model;
    QList<QAbstractButton*> m_segments;
};

} // namespace kestrin
