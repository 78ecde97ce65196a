// The marks toolbar: its items, the tool buttons following the session, the style button,
// the overflow of a narrow window with its menus and where the style popover opens.
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// An editor window as far as the toolbar needs one.
struct ToolbarWindow {
    // Takes the place of the window's wiring: a change of tool or selection in the session reaches
    // the toolbar through sync(). The width decides how much of the toolbar overflows, so tests
    // pass a small one to force it.
    explicit ToolbarWindow(StylesFixture& f, int width = 900) : controller(*f.session, f.resources)
    {
        window.addToolBar(controller.toolbar());
        window.setCentralWidget(new QWidget);
        window.resize(width, 300);
        // toolChanged has overloads, and qOverload<>() picks the one without arguments. With the
        // controller as context, the connection ends when the controller does.
        QObject::connect(f.session.get(), qOverload<>(&EditorSession::toolChanged), &controller,
                         &EditorToolbarController::sync);
        QObject::connect(f.session.get(), &EditorSession::selectionChanged, &controller,
                         &EditorToolbarController::sync);
    }
    // Has to run before a test asks for visibility or overflow: widgets in a hidden window report
    // isVisible() as false, and the toolbar is laid out for its real width once shown.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Declared before the window so that it is destroyed after it. The window has become the
    // toolbar's parent through addToolBar and deletes it while the controller still exists.
    EditorToolbarController controller;
    QMainWindow window;
};

// A toolbar item of a known fitting size.
class SizedView final : public QWidget {
public:
    explicit SizedView(QSize hint) : m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

QToolButton* overflowButton(EditorToolbarController& controller)
{
    // Qt gives the extension button of a QToolBar this object name. It is looked up in the toolbar
    // itself, so the tests press the button that the user would.
    return controller.toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
}

// The two ways to reach the overflow button: a mouse click, or the press action that assistive
// technology uses and that sends no mouse event.
enum class Press { pointer, accessibility };

// Presses the toolbar's overflow button and runs `inside` once its menu is open; the menu is
// closed afterwards if `inside` left it open. False when no menu opened.
bool withOverflowOpen(EditorToolbarController& controller, const std::function<void(QMenu&)>& inside,
                      Press press = Press::pointer)
{
    // A hidden button means that everything fits, so there is no overflow to open.
    QToolButton* button = overflowButton(controller);
    if (!button || !button->isVisible())
        return false;
    if (press == Press::pointer) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
        if (!element || !element->actionInterface())
            return false;
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // A guarded pointer, because what inside does may close and delete the menu; it then reads as
    // null instead of dangling.
    QPointer<QMenu> menu;
    // The menu may open a few turns of the event loop after the press, so the active popup is
    // polled until it is a visible QMenu.
    if (!runUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }))
        return false;
    inside(*menu);
    if (menu && menu->isVisible())
        menu->close();
    // Waits for the menu to be gone, so that the next call cannot mistake it for its own. The
    // result is also false when it stays open.
    return runUntil([&] { return !menu || !menu->isVisible(); });
}

// Compares the whole text and returns the first match, or null. Callers use the null to tell that
// a group has not overflowed.
QAction* entryTitled(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

QStringList titles(const QList<QAction*>& actions)
{
    QStringList result;
    for (const QAction* action : actions)
        result.append(action->text());
    return result;
}

// Opens the submenu of a group's entry with the pointer; null when it does not open.
QMenu* openSubmenu(QMenu& menu, const QString& title)
{
    QAction* group = entryTitled(menu, title);
    if (!group || !group->menu())
        return nullptr;
    // actionGeometry is in the menu's own coordinates, which are the ones mouseClick expects, so
    // the centre of the entry can be passed on directly.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(group).center());
    QMenu* submenu = group->menu();
    return runUntil([&] { return submenu->isVisible(); }) ? submenu : nullptr;
}

void choose(QMenu& menu, const QString& title)
{
    QAction* entry = entryTitled(menu, title);
    // In a helper, ASSERT_NE records the failure and leaves the helper alone; the calling test
    // goes on. Here it keeps the null entry from being used in the next line.
    ASSERT_NE(entry, nullptr) << title.toStdString();
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(entry).center());
}

} // namespace

TEST(EditorToolbar, HoldsTheFiveToolGroupsWithSpacesBetweenThenTheStyleButton)
{
    StylesFixture f;
    EditorToolbarController controller(*f.session, f.resources);
    const QString space = QStringLiteral("space");
    // Eleven items in all: five groups, a space after each of them, and the style button at the
    // end.
    EXPECT_EQ(controller.itemIdentifiers(),
              (QStringList{"tools.select", space, "tools.lines", space, "tools.shapes", space, "tools.draw", space,
                           "tools.hide", space, "style"}));
    // QMainWindow finds a toolbar in a saved state by its object name, so changing this string
    // would cut the toolbar off from states saved under the old one.
    EXPECT_EQ(controller.toolbar()->objectName(), QStringLiteral("EditorToolbar.v6"));
    EXPECT_EQ(controller.toolButton(EditorTool::arrow)->toolTip(), QStringLiteral("Arrow (A)"));
    EXPECT_EQ(controller.toolButton(EditorTool::redact)->toolTip(), QStringLiteral("Hide (P)"));
    int buttons = 0;
    for (const auto& group : EditorToolbarController::groups())
        buttons += int(group.tools.size());
    // Two, two, three, four and three tools, in the order of the groups.
    EXPECT_EQ(buttons, 14);
}

TEST(EditorToolbar, AToolButtonChoosesItsToolAndTheSelectionFollowsTheSession)
{
    StylesFixture f;
    ToolbarWindow w(f);
    ASSERT_TRUE(w.show());
    // From the button to the session first: the click sets the tool, and the session's signal then
    // marks the button through sync().
    click(w.controller.toolButton(EditorTool::ellipse));
    EXPECT_EQ(f.session->tool(), EditorTool::ellipse);
    EXPECT_TRUE(w.controller.toolButton(EditorTool::ellipse)->isSelected());
    // Now the other direction, with no button involved. The loop goes over every tool, so a mark
    // left behind on the ellipse would show as well.
    f.session->setTool(EditorTool::counter);
    for (const auto& group : EditorToolbarController::groups())
        for (const EditorTool tool : group.tools)
            EXPECT_EQ(w.controller.toolButton(tool)->isSelected(), tool == EditorTool::counter);
}

TEST(EditorToolbar, TheStyleButtonShowsTheStyleAndIsDimmedWhenNothingCanBeStyled)
{
    StylesFixture f;
    f.session->setTool(EditorTool::text);
    ToolStyle style = f.session->style();
    style.color = rgba::green;
    style.size = SizeLevel::small;
    // The style is set before the toolbar exists, so the button has to take it from the session's
    // state when it is set up and cannot rely on a later change signal.
    f.session->setStyle(style);
    ToolbarWindow w(f);
    ASSERT_TRUE(w.show());
    EXPECT_EQ(w.controller.styleButton()->color(), rgba::green);
    EXPECT_EQ(w.controller.styleButton()->level(), SizeLevel::small);
    EXPECT_TRUE(w.controller.styleButton()->isEnabled());

    f.session->setTool(EditorTool::select);
    EXPECT_FALSE(w.controller.styleButton()->isEnabled());
    QTest::mousePress(w.controller.styleButton(), Qt::LeftButton);
    // The press on a disabled button is dropped by Qt, so the popover is also asked for directly:
    // showStylePopover() itself has to refuse when the tool has no style.
    w.controller.showStylePopover();
    EXPECT_FALSE(w.controller.popover()->isVisible()) << "nothing to style, nothing opens";
}

TEST(EditorToolbar, TheStyleButtonOpensThePopoverUnderItAndAPressElsewhereClosesIt)
{
    StylesFixture f;
    f.session->setTool(EditorTool::arrow);
    ToolbarWindow w(f);
    ASSERT_TRUE(w.show());
    // A press without a release is enough, as with a menu button.
    QTest::mousePress(w.controller.styleButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return w.controller.popover()->isVisible(); }));
    // Brought into global coordinates, which are those of the popover's geometry as a window of
    // its own.
    const QRect button(w.controller.styleButton()->mapToGlobal(QPoint()), w.controller.styleButton()->size());
    const QRect frame = w.controller.popover()->geometry();
    EXPECT_GE(frame.top(), button.bottom()) << "under the button";
    EXPECT_EQ(w.controller.stylePopover()->content()->width(), 268);

    QTest::mouseClick(w.window.centralWidget(), Qt::LeftButton);
    // Checked without waiting: the popover has to be closed by the time the click has been
    // handled.
    EXPECT_FALSE(w.controller.popover()->isVisible());
}

TEST(EditorToolbar, RequiresOneHundredSixtyPointsPlusItsItemsWidths)
{
    StylesFixture f;
    EditorToolbarController controller(*f.session, f.resources);
    // Two buttons of 30 and the plate's 5 on either side.
    EXPECT_EQ(controller.toolbar()->widgetForAction(controller.toolbar()->actions()[0])->sizeHint().width(), 70);

    controller.toolbar()->clear();
    // With no items left, what remains is the fixed part of 160 that every expected width below
    // starts from.
    EXPECT_EQ(controller.requiredWindowWidth(), 160);
    // Each item adds its view's fitting width: its size hint, or its minimum when that is wider.
    struct Item {
        int hint;
        int minimum;
    };
    // 160 + 70 = 230, then 160 + 70 + 33 = 263. In the last row the minimum of 44 is wider than
    // the hint of 20, so it counts: 160 + 44 = 204.
    const std::vector<Item> items[] = {{{70, 0}}, {{70, 0}, {33, 0}}, {{20, 44}}};
    const double required[] = {230, 263, 204};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        controller.toolbar()->clear();
        for (const Item& item : items[i]) {
            auto* view = new SizedView(QSize(item.hint, 30));
            view->setMinimumWidth(item.minimum);
            // The toolbar takes ownership of the view, so nothing here deletes it.
            controller.toolbar()->addWidget(view);
        }
        EXPECT_EQ(controller.requiredWindowWidth(), required[i]) << i;
    }
}

TEST(EditorToolbar, InANarrowWindowTheOverflowListsTheToolsThatDoNotFit)
{
    StylesFixture f;
    ToolbarWindow w(f, 600);
    ASSERT_TRUE(w.show());
    QList<EditorTool> hidden;
    // Which tools overflow is known after the toolbar has been laid out, so this polls and keeps
    // the list from the last look for the checks below.
    ASSERT_TRUE(runUntil([&] {
        hidden = w.controller.overflowTools();
        return !hidden.isEmpty();
    })) << "the window is narrower than the toolbar needs (" << w.controller.requiredWindowWidth() << "): "
        << w.window.width() << " " << w.controller.toolbar()->width();
    // The hidden ones are the last in toolbar order; the first group always fits.
    QList<EditorTool> order;
    for (const auto& group : EditorToolbarController::groups())
        order.append(group.tools);
    // Compares with the tail of the full order. With 3 of the 14 tools hidden, mid(11) gives the
    // last three, so a gap in the middle or a different order fails.
    EXPECT_EQ(hidden, order.mid(order.size() - hidden.size()));
    for (const EditorTool tool : order)
        EXPECT_EQ(w.controller.toolButton(tool)->isVisible(), !hidden.contains(tool)) << rawValue(tool).toStdString();
    // The style button comes after all the groups, so it has to be out of sight as soon as any
    // tool is.
    EXPECT_FALSE(w.controller.styleButton()->isVisible());
    auto* extension = w.controller.toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(extension->isVisible()) << "the toolbar's own overflow button";

    // Widening the window has to bring everything back, so the overflow is worked out again on a
    // resize and not just once.
    w.window.resize(1000, 300);
    EXPECT_TRUE(runUntil([&] { return w.controller.overflowTools().isEmpty(); }));
}

TEST(EditorToolbar, WithTheStyleButtonOverflowedThePopoverOpensAtTheFallbackAnchor)
{
    StylesFixture f;
    f.session->setTool(EditorTool::rectangle);
    ToolbarWindow w(f, 420);
    ASSERT_TRUE(w.show());
    // The precondition of the whole test: with the style button in view the popover would open at
    // the button and the fallback would not be asked.
    ASSERT_TRUE(runUntil([&] { return !w.controller.styleButton()->isVisible(); }));

    w.controller.showStylePopover();
    EXPECT_FALSE(w.controller.popover()->isVisible()) << "no fallback anchor, nothing opens";

    // A widget without a parent that is not shown, so the anchor exists but has no visible window
    // to open in.
    QWidget elsewhere;
    w.controller.fallbackAnchor = [&] {
        return std::optional(EditorToolbarController::Anchor{&elsewhere, QRect(10, 10, 20, 20)});
    };
    w.controller.showStylePopover();
    EXPECT_FALSE(w.controller.popover()->isVisible()) << "an anchor in no window";

    w.controller.fallbackAnchor = [&] {
        return std::optional(EditorToolbarController::Anchor{w.window.centralWidget(), QRect(100, 40, 20, 20)});
    };
    w.controller.showStylePopover();
    ASSERT_TRUE(runUntil([&] { return w.controller.popover()->isVisible(); }));
    // The anchor is the widget handed out by the callback, not the hidden style button.
    EXPECT_EQ(w.controller.popover()->anchor(), w.window.centralWidget());
    w.controller.popover()->hide();
}

TEST(EditorToolbar, TheOverflowMenuOffersEachHiddenGroupAsASubmenuOfItsToolsThenTheStyleEntry)
{
    // The groups as the overflow names them, and their entries.
    const QList<std::pair<QString, QStringList>> menus{
        {"Select, Crop", {"Select", "Crop"}},
        {"Arrow, Line", {"Arrow", "Line"}},
        {"Rectangle, Filled Rectangle, Ellipse", {"Rectangle", "Filled Rectangle", "Ellipse"}},
        {"Pencil, Highlighter, Text, Counter", {"Pencil", "Highlighter", "Text", "Counter"}},
        {"Hide, Spotlight, Magnifier", {"Hide", "Spotlight", "Magnifier"}},
    };
    StylesFixture f;
    ToolbarWindow w(f, 420);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(runUntil([&] { return !w.controller.styleButton()->isVisible(); }));
    const QList<EditorTool> hidden = w.controller.overflowTools();
    QStringList expected;
    // A group is one toolbar item and overflows as a whole, so its first tool is enough to tell
    // whether the group belongs in the menu.
    for (qsizetype g = 0; g < menus.size(); ++g)
        if (hidden.contains(EditorToolbarController::groups()[g].tools.first()))
            expected.append(menus[g].first);
    expected.append(QStringLiteral("Color and Thickness"));
    // Two groups and the style entry make three; with fewer, the comparison of the order would
    // prove little.
    ASSERT_GE(expected.size(), 3) << "at least two groups overflow";

    // Both ways of pressing must lead to the same menu, so the same checks run for each.
    for (const Press press : {Press::pointer, Press::accessibility}) {
        SCOPED_TRACE(press == Press::pointer ? "pointer" : "accessibility");
        QStringList shown;
        const bool opened = withOverflowOpen(
            w.controller,
            [&](QMenu& menu) {
                shown = titles(menu.actions());
                for (const auto& [title, entries] : menus) {
                    QAction* group = entryTitled(menu, title);
                    // A group still in the toolbar has no entry, which is fine here; one that is
                    // wrongly absent is caught when the titles are compared below.
                    if (!group)
                        continue;
                    // A failed ASSERT in this lambda ends the lambda only, so the menu is still
                    // closed by withOverflowOpen and the test carries on.
                    ASSERT_NE(group->menu(), nullptr) << title.toStdString();
                    EXPECT_EQ(titles(group->menu()->actions()), entries) << title.toStdString();
                }
                const QAction* style = entryTitled(menu, QStringLiteral("Color and Thickness"));
                ASSERT_NE(style, nullptr);
                EXPECT_EQ(style->menu(), nullptr) << "a command, not a submenu";
            },
            press);
        ASSERT_TRUE(opened) << "the overflow button opens a menu";
        // Joined into one string, so that order and number count as well and a failure prints both
        // lists in full.
        EXPECT_EQ(shown.join(u'|').toStdString(), expected.join(u'|').toStdString());
        // Qt's extension button is checkable and stays checked while the toolbar is unfolded, so
        // an unchecked button shows that the menu came instead.
        EXPECT_FALSE(overflowButton(w.controller)->isChecked()) << "the toolbar does not unfold";
    }
}

TEST(EditorToolbar, TheOverflowChecksTheSessionsToolAndChoosingAnEntrySelectsIt)
{
    StylesFixture f;
    f.session->setTool(EditorTool::redact);
    ToolbarWindow w(f, 420);
    ASSERT_TRUE(w.show());
    // Waits for the last tool of the last group, since that group's submenu is the one used
    // throughout.
    ASSERT_TRUE(runUntil([&] { return w.controller.overflowTools().contains(EditorTool::magnifier); }));
    const QString group = QStringLiteral("Hide, Spotlight, Magnifier");
    // Lists every checked entry, so two marks at once would read "Hide,Magnifier" and none at all
    // an empty string; either fails the comparison with a single name.
    const auto checked = [](const QMenu& menu) {
        QStringList on;
        for (const QAction* entry : menu.actions())
            if (entry->isCheckable() && entry->isChecked())
                on.append(entry->text());
        return on.join(u',').toStdString();
    };

    // The tool changes elsewhere; the marks follow.
    std::string before;
    std::string after;
    ASSERT_TRUE(withOverflowOpen(w.controller, [&](QMenu& menu) {
        QMenu* tools = openSubmenu(menu, group);
        ASSERT_NE(tools, nullptr);
        before = checked(*tools);
        // The tool changes with the submenu still open, and the marks are read straight after, so
        // they have to follow without another turn of the event loop.
        f.session->setTool(EditorTool::magnifier);
        after = checked(*tools);
    }));
    EXPECT_EQ(before, "Hide");
    EXPECT_EQ(after, "Magnifier");

    // Choosing an entry selects its tool; choosing the current one keeps its mark.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(withOverflowOpen(w.controller, [&](QMenu& menu) {
            QMenu* tools = openSubmenu(menu, group);
            ASSERT_NE(tools, nullptr);
            choose(*tools, QStringLiteral("Spotlight"));
        })) << round;
        EXPECT_EQ(f.session->tool(), EditorTool::spotlight) << round;
        EXPECT_TRUE(w.controller.overflowEntry(EditorTool::spotlight)->isChecked()) << round;
        EXPECT_FALSE(w.controller.overflowEntry(EditorTool::magnifier)->isChecked()) << round;
        EXPECT_TRUE(w.controller.toolButton(EditorTool::spotlight)->isSelected()) << round;
    }
}

TEST(EditorToolbar, ColorAndThicknessInTheOverflowOpensThePopoverAtTheFallbackAnchorWhenAToolHasAStyle)
{
    StylesFixture f;
    f.session->setTool(EditorTool::select);
    ToolbarWindow w(f, 420);
    w.controller.fallbackAnchor = [&] {
        return std::optional(EditorToolbarController::Anchor{w.window.centralWidget(), QRect(100, 40, 20, 20)});
    };
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(runUntil([&] { return !w.controller.styleButton()->isVisible(); }));
    const auto chooseStyle = [&](QMenu& menu) { choose(menu, QStringLiteral("Color and Thickness")); };

    // The select tool has no style, so the entry is there to be clicked but the popover stays
    // closed.
    ASSERT_TRUE(withOverflowOpen(w.controller, chooseStyle));
    EXPECT_FALSE(w.controller.popover()->isVisible()) << "nothing to style, nothing opens";

    f.session->setTool(EditorTool::ellipse);
    // The same click once more; the tool is the one thing that has changed, so it is what decides
    // whether the popover opens.
    ASSERT_TRUE(withOverflowOpen(w.controller, chooseStyle));
    ASSERT_TRUE(runUntil([&] { return w.controller.popover()->isVisible(); }));
    EXPECT_EQ(w.controller.popover()->anchor(), w.window.centralWidget());
    w.controller.popover()->hide();
}
