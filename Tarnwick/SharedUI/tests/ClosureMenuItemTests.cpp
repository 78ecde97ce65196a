/*
 * Checks the QAction entries that ClosureMenuItem::make() builds from a title, a closure and an
 * owner. The tests trigger an entry after its maker's scope has ended, destroy the owner to see
 * entry and closure go together, and compare escaped titles with what a menu displays.
 */
#include "Tarnwick/SharedUI/ClosureMenuItem.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;

TEST(ClosureMenuItemTest, ChoosingTheEntryRunsItsClosure)
{
    QMenu menu;
    auto runs = std::make_shared<int>(0);
    {
        // The code that made the entry is gone before it is chosen.
        QAction* entry = ClosureMenuItem::make(QStringLiteral("Close All Pins"), [runs] { ++*runs; }, menu);
        menu.addAction(entry);
    }
    ASSERT_EQ(menu.actions().size(), 1);
    QAction* entry = menu.actions().first();
    EXPECT_EQ(entry->text(), QStringLiteral("Close All Pins"));
    EXPECT_TRUE(entry->shortcut().isEmpty());
    EXPECT_EQ(entry->parent(), &menu);
    entry->trigger();
    entry->trigger();
    EXPECT_EQ(*runs, 2);
}

TEST(ClosureMenuItemTest, TheClosureLivesAsLongAsTheEntry)
{
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    auto owner = std::make_unique<QObject>();
    QPointer<QAction> entry = ClosureMenuItem::make(QStringLiteral("Pin"), [captured] { }, *owner);
    // Drops the test's own reference, so from here the weak pointer tells whether the closure's
    // copy is still alive.
    captured.reset();
    EXPECT_FALSE(watch.expired()) << "the entry keeps its closure";
    owner.reset();
    EXPECT_TRUE(entry.isNull()) << "the owner owns the entry";
    EXPECT_TRUE(watch.expired()) << "and the closure goes with it";
}

TEST(ClosureMenuItemTest, AnEmptyClosureDoesNothing)
{
    QObject owner;
    QAction* entry = ClosureMenuItem::make(QStringLiteral("Nothing"), {}, owner);
    // Getting past this line is the whole check: an entry made without a closure must neither
    // crash nor throw.
    entry->trigger();
    SUCCEED();
}

TEST(ClosureMenuItemTest, AnAmpersandInTheTitleShowsAsItselfNotAsAMnemonic)
{
    // A single & in QAction text marks a mnemonic and && shows one ampersand, so each & is
    // doubled: "R&D & Co" becomes "R&&D && Co". iconText() strips the escaping again and gives the
    // title back.
    struct Case {
        QString title;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("Capture Area & Pin"), QStringLiteral("Capture Area && Pin")},
        {QStringLiteral("R&D & Co"), QStringLiteral("R&&D && Co")},
        {QStringLiteral("&&"), QStringLiteral("&&&&")},
        {QStringLiteral("Close All Pins"), QStringLiteral("Close All Pins")},
    };
    QMenu menu;
    for (const Case& c : cases) {
        QAction* entry = ClosureMenuItem::make(c.title, {}, menu);
        EXPECT_EQ(entry->text().toStdString(), c.text.toStdString());
        EXPECT_EQ(entry->iconText().toStdString(), c.title.toStdString()) << "what the menu shows";
    }
}
