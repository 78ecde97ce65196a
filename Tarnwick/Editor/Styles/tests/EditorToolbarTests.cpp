// The marks toolbar: its items, the tool buttons following the session, the style button,
// the overflow of a narrow window and where the style popover opens.
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// An editor window as far as the toolbar needs one.
struct ToolbarWindow {
    explicit ToolbarWindow(StylesFixture& f, int width = 900) : controller(*f.session, f.resources)
    {
        window.addToolBar(controller.toolbar());
        window.setCentralWidget(new QWidget);
        window.resize(width, 300);
        QObject::connect(f.session.get(), qOverload<>(&EditorSession::toolChanged), &controller,
                         &EditorToolbarController::sync);
        QObject::connect(f.session.get(), &EditorSession::selectionChanged, &controller,
                         &EditorToolbarController::sync);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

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

} // namespace

TEST(EditorToolbar, HoldsTheFiveToolGroupsWithSpacesBetweenThenTheStyleButton)
{
    StylesFixture f;
    EditorToolbarController controller(*f.session, f.resources);
    const QString space = QStringLiteral("space");
    EXPECT_EQ(controller.itemIdentifiers(),
              (QStringList{"tools.select", space, "tools.lines", space, "tools.shapes", space, "tools.draw", space,
                           "tools.hide", space, "style"}));
    EXPECT_EQ(controller.toolbar()->objectName(), QStringLiteral("EditorToolbar.v6"));
    EXPECT_EQ(controller.toolButton(EditorTool::arrow)->toolTip(), QStringLiteral("Arrow (A)"));
    EXPECT_EQ(controller.toolButton(EditorTool::redact)->toolTip(), QStringLiteral("Hide (P)"));
    int buttons = 0;
    for (const auto& group : EditorToolbarController::groups())
        buttons += int(group.tools.size());
    EXPECT_EQ(buttons, 14);
}

TEST(EditorToolbar, AToolButtonChoosesItsToolAndTheSelectionFollowsTheSession)
{
    StylesFixture f;
    ToolbarWindow w(f);
    ASSERT_TRUE(w.show());
    click(w.controller.toolButton(EditorTool::ellipse));
    EXPECT_EQ(f.session->tool(), EditorTool::ellipse);
    EXPECT_TRUE(w.controller.toolButton(EditorTool::ellipse)->isSelected());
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
    f.session->setStyle(style);
    ToolbarWindow w(f);
    ASSERT_TRUE(w.show());
    EXPECT_EQ(w.controller.styleButton()->color(), rgba::green);
    EXPECT_EQ(w.controller.styleButton()->level(), SizeLevel::small);
    EXPECT_TRUE(w.controller.styleButton()->isEnabled());

    f.session->setTool(EditorTool::select);
    EXPECT_FALSE(w.controller.styleButton()->isEnabled());
    QTest::mousePress(w.controller.styleButton(), Qt::LeftButton);
    w.controller.showStylePopover();
    EXPECT_FALSE(w.controller.popover()->isVisible()) << "nothing to style, nothing opens";
}

TEST(EditorToolbar, TheStyleButtonOpensThePopoverUnderItAndAPressElsewhereClosesIt)
{
    StylesFixture f;
    f.session->setTool(EditorTool::arrow);
    ToolbarWindow w(f);
    ASSERT_TRUE(w.show());
    QTest::mousePress(w.controller.styleButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return w.controller.popover()->isVisible(); }));
    const QRect button(w.controller.styleButton()->mapToGlobal(QPoint()), w.controller.styleButton()->size());
    const QRect frame = w.controller.popover()->geometry();
    EXPECT_GE(frame.top(), button.bottom()) << "under the button";
    EXPECT_EQ(w.controller.stylePopover()->content()->width(), 268);

    QTest::mouseClick(w.window.centralWidget(), Qt::LeftButton);
    EXPECT_FALSE(w.controller.popover()->isVisible());
}

TEST(EditorToolbar, RequiresOneHundredSixtyPointsPlusItsItemsWidths)
{
    StylesFixture f;
    EditorToolbarController controller(*f.session, f.resources);
    // Two buttons of 30 and the plate's 5 on either side.
    EXPECT_EQ(controller.toolbar()->widgetForAction(controller.toolbar()->actions()[0])->sizeHint().width(), 70);

    controller.toolbar()->clear();
    EXPECT_EQ(controller.requiredWindowWidth(), 160);
    // Each item adds its view's fitting width: its size hint, or its minimum when that is wider.
    struct Item {
        int hint;
        int minimum;
    };
    const std::vector<Item> items[] = {{{70, 0}}, {{70, 0}, {33, 0}}, {{20, 44}}};
    const double required[] = {230, 263, 204};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        controller.toolbar()->clear();
        for (const Item& item : items[i]) {
            auto* view = new SizedView(QSize(item.hint, 30));
            view->setMinimumWidth(item.minimum);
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
    ASSERT_TRUE(runUntil([&] {
        hidden = w.controller.overflowTools();
        return !hidden.isEmpty();
    })) << "the window is narrower than the toolbar needs (" << w.controller.requiredWindowWidth() << "): "
        << w.window.width() << " " << w.controller.toolbar()->width();
    // The hidden ones are the last in toolbar order; the first group always fits.
    QList<EditorTool> order;
    for (const auto& group : EditorToolbarController::groups())
        order.append(group.tools);
    EXPECT_EQ(hidden, order.mid(order.size() - hidden.size()));
    for (const EditorTool tool : order)
        EXPECT_EQ(w.controller.toolButton(tool)->isVisible(), !hidden.contains(tool)) << rawValue(tool).toStdString();
    EXPECT_FALSE(w.controller.styleButton()->isVisible());
    auto* extension = w.controller.toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(extension->isVisible()) << "the toolbar's own overflow button";

    w.window.resize(1000, 300);
    EXPECT_TRUE(runUntil([&] { return w.controller.overflowTools().isEmpty(); }));
}

TEST(EditorToolbar, WithTheStyleButtonOverflowedThePopoverOpensAtTheFallbackAnchor)
{
    StylesFixture f;
    f.session->setTool(EditorTool::rectangle);
    ToolbarWindow w(f, 420);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(runUntil([&] { return !w.controller.styleButton()->isVisible(); }));

    w.controller.showStylePopover();
    EXPECT_FALSE(w.controller.popover()->isVisible()) << "no fallback anchor, nothing opens";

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
    EXPECT_EQ(w.controller.popover()->anchor(), w.window.centralWidget());
    w.controller.popover()->hide();
}
