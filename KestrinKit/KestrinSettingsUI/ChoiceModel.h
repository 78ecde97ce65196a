#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrin {

// A choice among options, seen by a control through their positions: the option titles,
// where the selection stands (-1 when it is none of them), its title (also then) and how
// to choose one. Made from a binding of any option type with equality.
struct ChoiceModel {
    QStringList titles;
    std::function<int()> selectedIndex;
    std::function<QString()> selectedTitle;
    std::function<void(int)> choose;
    std::function<void(QObject* receiver, std::function<void()> changed)> follow;

    template <class Option>
    static ChoiceModel of(Binding<Option> selection, QList<Option> options,
                          std::function<QString(const Option&)> title)
    {
        ChoiceModel model;
        for (const Option& option : options)
            model.titles.append(title(option));
        model.selectedIndex = [selection, options] { return int(options.indexOf(selection.get())); };
        model.selectedTitle = [selection, title] { return title(selection.get()); };
        model.choose = [selection, options](int index) {
            if (index < 0 || index >= options.size())
                return;
            // Choosing the option already chosen writes nothing.
            if (!(selection.get() == options[index]))
                selection.set(options[index]);
        };
        model.follow = [selection](QObject* receiver, std::function<void()> changed) {
            selection.follow(receiver, std::move(changed));
        };
        return model;
    }
};

} // namespace kestrin
