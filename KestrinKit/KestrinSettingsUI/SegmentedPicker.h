#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"
#include "KestrinKit/KestrinSettingsUI/ChoiceModel.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace kestrin {

// Two or three short options side by side, one of them pressed: a group of checkable
// buttons at their natural width. A click writes the choice at once; a change made
// elsewhere moves the pressed button. A selection that is none of the options presses none.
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

    QList<QAbstractButton*> buttons() const;
    int selectedIndex() const { return m_model.selectedIndex(); }

private:
    void refresh();

    ChoiceModel m_model;
    QButtonGroup* m_group;
};

} // namespace kestrin
