/*
 * Exercises the kit's widgets by laying them out at known sizes, sending mouse and key events, and
 * reading back geometry, colours and bound values. Tests of bound controls use a TestSettings
 * object or a local string as the source, so they can check both directions. Geometry is read
 * after the widget has been shown or its layout activated, since it is not settled before. The
 * AppHeader tests change application-wide values and put them back or clear them at their end.
 */
#include "TestCatalogue.h"

#include "KestrinKit/KestrinSettingsUI/AppHeader.h"
#include "KestrinKit/KestrinSettingsUI/Chip.h"
#include "KestrinKit/KestrinSettingsUI/ChoiceTile.h"
#include "KestrinKit/KestrinSettingsUI/ChoiceTiles.h"
#include "KestrinKit/KestrinSettingsUI/ControlOutline.h"
#include "KestrinKit/KestrinSettingsUI/DividedRows.h"
#include "KestrinKit/KestrinSettingsUI/FieldDressing.h"
#include "KestrinKit/KestrinSettingsUI/GrowingTextEditor.h"
#include "KestrinKit/KestrinSettingsUI/IconTile.h"
#include "KestrinKit/KestrinSettingsUI/MenuLabel.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/TableHeader.h"
#include "tests/support/RunUntil.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace kestrin;
using namespace kestrin::testing;

namespace {

// Gives a row with neither subtitle nor warning, for tests that care about the container and not
// the row. It has no parent; the callers hand it to a card or a rows widget.
QWidget* plainRow(const QString& title)
{
    return new SettingRow(title, std::nullopt, std::nullopt, new PillButton(QStringLiteral("Go")));
}

// A widget laid out at a size, as a window would.
template <class W>
void layOut(W& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    // ASSERT_TRUE returns from the function it stands in, so a timeout ends this helper and not
    // the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

} // namespace

TEST(SettingsPage, ColumnIsAtMost760AndCentred)
{
    // At 600 the column takes the whole width. At 1200 it stops at 760, and half of the remaining
    // 440 puts it at x = 220.
    for (const auto& [width, column, x] : {std::tuple{600, 600, 0}, std::tuple{1200, 760, 220}}) {
        SettingsPage page;
        page.addWidget(new SettingsCard(QStringLiteral("Card")));
        layOut(page, QSize(width, 400));
        EXPECT_EQ(page.column()->width(), column) << width;
        EXPECT_EQ(page.column()->x(), x) << width;
        // The column's side margins add up to 56, leaving 544 of 600 and 704 of 760 for the
        // content.
        EXPECT_EQ(page.column()->contentsRect().marginsRemoved(page.column()->layout()->contentsMargins()).width(),
                  column - 56);
    }
}

TEST(SettingsCard, HeaderOnlyWithTitleOrAccessory)
{
    // With neither title, footer text nor accessory, no header or footer widget is made at all.
    SettingsCard bare;
    EXPECT_EQ(bare.header(), nullptr);
    EXPECT_EQ(bare.footer(), nullptr);

    auto* accessory = new PillButton(QStringLiteral("Reset"));
    SettingsCard withAccessory(std::nullopt, std::nullopt, accessory);
    withAccessory.addRow(plainRow(QStringLiteral("Row")));
    layOut(withAccessory, QSize(500, 200));
    // An accessory without a title is enough for a header. QRect's right() names the last pixel
    // inside, which is why the expected position below subtracts 1 as well as the inset of 4.
    ASSERT_NE(withAccessory.header(), nullptr);
    // At the trailing end, 4 pixels in.
    EXPECT_EQ(accessory->geometry().right(), withAccessory.header()->width() - 1 - 4);
    EXPECT_LT(withAccessory.header()->y(), withAccessory.rows()->y());
}

TEST(SettingsCard, ALongFooterWraps)
{
    const QString footer = QStringLiteral("A long explanation of what the settings above do, ").repeated(4);
    SettingsCard card(QStringLiteral("Title"), footer);
    card.addRow(plainRow(QStringLiteral("Row")));
    layOut(card, QSize(300, 400));
    ASSERT_NE(card.footer(), nullptr);
    EXPECT_LE(card.footer()->width(), 300);
    // More than two line heights means at least three lines, so the text really wrapped within the
    // 300 pixels.
    EXPECT_GT(card.footer()->heightForWidth(card.footer()->width()), 2 * card.footer()->fontMetrics().height());
}

TEST(DividedRows, ADividerAboveEveryRowButTheFirst)
{
    // One row is the edge case: it has nothing to divide, so no line is expected.
    for (const int count : {1, 3, 4}) {
        DividedRows rows;
        for (int i = 0; i < count; ++i)
            rows.addRow(plainRow(QStringLiteral("Row %1").arg(i)));
        layOut(rows, QSize(400, 300));
        const QList<QLine> lines = rows.dividers();
        ASSERT_EQ(lines.size(), count - 1) << count;
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].x1(), 14);
            // Both ends of a QLine are part of it, so a 14 pixel inset in a width of 400 ends at
            // 385.
            EXPECT_EQ(lines[i].x2(), 400 - 14 - 1);
            // Divider i belongs to row i + 1 and lies on its top edge; three rows give lines at
            // the tops of the second and third.
            EXPECT_EQ(lines[i].y1(), rows.rows()[i + 1]->y());
        }
    }
}

TEST(SettingRow, ATitleOnlyRowIs44HighAndCentred)
{
    SettingRow row(QStringLiteral("Title"), std::nullopt, std::nullopt, new SwitchControl);
    // The row is sized by its own hint, so the 44 below comes from the row and not from the test.
    layOut(row, QSize(400, row.sizeHint().height()));
    EXPECT_EQ(row.height(), 44);
    const int titleMiddle = row.labels()->geometry().center().y();
    const int controlMiddle = row.control()->geometry().center().y();
    // Halving odd and even heights can round differently, hence the tolerance of one pixel.
    EXPECT_LE(std::abs(titleMiddle - controlMiddle), 1);
    EXPECT_EQ(row.control()->geometry().right(), 400 - 1 - 14);
}

TEST(SettingRow, ANarrowRowWrapsItsTitleAndKeepsTheGap)
{
    SettingRow row(QStringLiteral("A rather long title for such a narrow settings row"), QStringLiteral("Why it matters"),
                   QStringLiteral("It may fail"), new PillButton(QStringLiteral("Choose…")));
    row.show();
    // Uses the height the row reports for 260 pixels, or 120 if it reports none, so the wrapped
    // text has room.
    row.resize(260, row.heightForWidth(260) > 0 ? row.heightForWidth(260) : 120);
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return row.isVisible(); }));
    // Lets pending layout work finish before positions are read.
    QCoreApplication::processEvents();
    const int gap = row.control()->x() - row.labels()->geometry().right() - 1;
    // The space between labels and control must be at least 44 pixels, even when the title is
    // squeezed.
    EXPECT_GE(gap, 16 + 12 + 16);
    // Taller than a single line of its font, so the title wrapped instead of being cut.
    EXPECT_GT(row.titleLabel()->height(), row.titleLabel()->fontMetrics().height());
    // The explanation stands above the warning.
    ASSERT_NE(row.subtitleHint(), nullptr);
    ASSERT_NE(row.warningHint(), nullptr);
    EXPECT_LT(row.subtitleHint()->y(), row.warningHint()->y());
}

TEST(ToggleRow, TheSwitchWritesAndFollowsItsBinding)
{
    TestSettings settings;
    ToggleRow row(QStringLiteral("Play sound"), std::nullopt, settings.playSoundBinding());
    layOut(row, QSize(400, 44));
    EXPECT_EQ(row.warningHint(), nullptr);
    // Relies on a new TestSettings having the sound on; the click then turns it off.
    ASSERT_TRUE(row.switchControl()->isChecked());
    QTest::mouseClick(row.switchControl(), Qt::LeftButton);
    EXPECT_FALSE(settings.playSound());
    settings.setPlaySound(true);
    EXPECT_TRUE(row.switchControl()->isChecked());
    // The click is one write and setPlaySound the other. A third would mean that the switch wrote
    // back the change it had just followed.
    EXPECT_EQ(settings.writes, 2);
}

TEST(PillButton, ColoursByProminenceAndRole)
{
    PillButton prominent(QStringLiteral("OK"), true);
    EXPECT_EQ(prominent.labelColor(), QColor(Qt::white));
    EXPECT_EQ(prominent.fillColor(), SettingsStyle::accent(prominent.palette()));
    PillButton destructive(QStringLiteral("Delete"), false, PillButton::Role::destructive);
    EXPECT_EQ(destructive.labelColor(), SettingsStyle::destructive());
    // The destructive role changes the label's colour alone; the fill stays that of an ordinary
    // button.
    EXPECT_EQ(destructive.fillColor(), SettingsStyle::fieldFill(destructive.palette()));
    EXPECT_EQ(prominent.sizeHint().height(), 26);
}

TEST(PillButton, ADisabledButtonIsFadedAndIgnoresClicks)
{
    PillButton button(QStringLiteral("Go"));
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    layOut(button, button.sizeHint());
    button.setEnabled(false);
    EXPECT_DOUBLE_EQ(button.drawnOpacity(), 0.4);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    button.setEnabled(true);
    // The same click works once the button is enabled, which shows that the first one was ignored
    // because of the disabled state and did not simply miss.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(TableHeader, FlexibleColumnsShareWhatFixedOnesLeave)
{
    TableHeader header({{QStringLiteral("Name"), 120}, {QStringLiteral("Shortcut"), std::nullopt},
                        {QStringLiteral("On"), 80}});
    layOut(header, QSize(600, 30));
    ASSERT_EQ(header.labels().size(), 3);
    EXPECT_EQ(header.labels()[0]->width(), 120);
    // From 600 come off 28 for the margins, 24 for two gaps and 200 for the fixed columns, which
    // leaves 348.
    EXPECT_EQ(header.labels()[1]->width(), 348);
    EXPECT_EQ(header.labels()[2]->width(), 80);
}

TEST(IconTile, CornerAndSymbolFollowTheSize)
{
    // Both values grow in proportion to the size: 22 times 0.27 is 5.94, and 22 times 0.52 is
    // 11.44.
    EXPECT_DOUBLE_EQ(IconTile::cornerRadius(22), 5.94);
    EXPECT_DOUBLE_EQ(IconTile::symbolSize(22), 11.44);
    // The symbol is drawn white on the tint, in the middle.
    const QImage tile = IconTile::pixmap(squareSymbol(), QColor(0, 122, 255), 22, 1).toImage();
    EXPECT_EQ(tile.pixelColor(11, 11), QColor(Qt::white));
    EXPECT_EQ(tile.pixelColor(0, 0).alpha(), 0); // the rounded corner
    // This pixel is near the bottom left but about 5.1 from the centre of the corner's arc, inside
    // the 5.94 radius, so it is painted with the tint.
    EXPECT_EQ(tile.pixelColor(3, 20).blue(), 255);
}

TEST(AppHeader, NameAndVersionFallBack)
{
    // Name and version belong to the whole process, so they are kept here and restored at the end
    // for the tests that follow.
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    // An empty version shows as a dash, not as a blank.
    EXPECT_EQ(AppHeader::version(), QStringLiteral("—"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    EXPECT_EQ(AppHeader::version(), QStringLiteral("2.0"));
    QCoreApplication::setApplicationName(QStringLiteral("Brackwen"));
    EXPECT_EQ(AppHeader::appName(), QStringLiteral("Brackwen"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Brackwen Dev"));
    // A display name, once set, wins over the application name.
    EXPECT_EQ(AppHeader::appName(), QStringLiteral("Brackwen Dev"));
    // An empty display name makes Qt fall back to the application name again.
    QGuiApplication::setApplicationDisplayName(QString());
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}

TEST(AppHeader, TheNameStandsBesideTheIconOrAtTheEdgeWithoutOne)
{
    QPixmap square(34, 34);
    square.fill(Qt::blue);
    // Without an icon the name starts at 0; with one it starts after the 34 pixel icon and a gap
    // of 10, at 44.
    for (const auto& [appIcon, nameLeft] : {std::pair{QIcon(), 0}, std::pair{QIcon(square), 34 + 10}}) {
        QGuiApplication::setWindowIcon(appIcon);
        AppHeader header(QStringLiteral("First Setup"));
        header.resize(190, 60);
        // The header is never shown here, so its layout has to be run by hand before the label has
        // a position.
        header.layout()->activate();
        EXPECT_EQ(header.nameLabel()->geometry().left(), nameLeft) << appIcon.isNull();
    }
    QGuiApplication::setWindowIcon(QIcon());
}

TEST(MenuPicker, ShowsASelectionOutsideItsOptionsWithoutACheck)
{
    TestSettings settings;
    // The options do not include 7, yet the label must still show it while no entry is checked.
    settings.setTimerSeconds(7);
    settings.writes = 0;
    auto* picker = static_cast<MenuPicker*>(timerPicker(settings));
    // Deletes the picker at the end of the test. Declared after settings, it goes first, so the
    // picker's binding never outlives the object it reads.
    std::unique_ptr<QWidget> owner(picker);
    EXPECT_EQ(picker->label()->text(), QStringLiteral("7 s"));
    for (QAction* action : picker->menu()->actions())
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();

    settings.setTimerSeconds(5);
    EXPECT_EQ(picker->label()->text(), QStringLiteral("5 s")); // followed from elsewhere
    EXPECT_TRUE(picker->menu()->actions().at(1)->isChecked());
    // Counts afresh, so only what the picker writes is seen. The second entry is 5, the current
    // value, and choosing it again must write nothing; the first entry then stores 3.
    settings.writes = 0;
    picker->menu()->actions().at(1)->trigger();
    EXPECT_EQ(settings.writes, 0);
    picker->menu()->actions().at(0)->trigger();
    EXPECT_EQ(settings.timerSeconds(), 3);
}

TEST(ChoiceTiles, MarksTheChosenTileAndAClickAnywhereChooses)
{
    TestSettings settings;
    // None of the tiles stands for 7, so the test starts with no tile selected.
    settings.setTimerSeconds(7);
    ChoiceTiles tiles(settings.timerBinding(), QList<int>{3, 5, 10},
                      std::function<QString(const int&)>([](const int& s) { return QStringLiteral("%1").arg(s); }),
                      std::function<QWidget*(const int&)>([](const int&) { return new QLabel(QStringLiteral("…")); }));
    layOut(tiles, QSize(600, 160));
    ASSERT_EQ(tiles.tiles().size(), 3);
    for (ChoiceTile* tile : tiles.tiles())
        EXPECT_FALSE(tile->isSelected());
    // Tiles share the width.
    EXPECT_LE(std::abs(tiles.tiles()[0]->width() - tiles.tiles()[2]->width()), 1);

    ChoiceTile* second = tiles.tiles()[1];
    // Taken before the click to show that the thicker border of a selected tile moves neither the
    // tile nor its caption.
    const QRect before = second->geometry();
    const QRect captionBefore = second->captionRect();
    QTest::mouseClick(second, Qt::LeftButton, {}, second->captionRect().center());
    EXPECT_EQ(settings.timerSeconds(), 5);
    EXPECT_TRUE(second->isSelected());
    EXPECT_EQ(second->borderColor(), SettingsStyle::accent(second->palette()));
    EXPECT_EQ(second->borderWidth(), 2);
    EXPECT_EQ(second->geometry(), before);
    EXPECT_EQ(second->captionRect(), captionBefore);

    // The preview takes clicks for its tile.
    QTest::mouseClick(tiles.tiles()[2], Qt::LeftButton, {}, tiles.tiles()[2]->previewRect().center());
    EXPECT_EQ(settings.timerSeconds(), 10);
    // Choosing the third tile clears the second, as the selection follows the one bound value.
    EXPECT_FALSE(second->isSelected());
}

TEST(Chip, RunsItsActionAndNeverFlipsItself)
{
    int runs = 0;
    Chip chip(QStringLiteral("Arrow"), QIcon(), false, [&] { ++runs; });
    layOut(chip, chip.sizeHint());
    EXPECT_EQ(chip.titleX(), 9); // no gap where no symbol is
    EXPECT_EQ(chip.height(), 22);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The click ran the action but left the state alone; the chip turns on only when its owner
    // calls setOn.
    EXPECT_FALSE(chip.isOn());
    EXPECT_EQ(chip.labelColor(), SettingsStyle::secondary(chip.palette()));
    chip.setOn(true);
    EXPECT_EQ(chip.labelColor(), SettingsStyle::accent(chip.palette()));
    EXPECT_EQ(chip.fillColor(), SettingsStyle::accent(chip.palette(), 0.12));

    Chip withSymbol(QStringLiteral("Arrow"), squareSymbol(), true, {});
    // The title starts after the inset of 9, the symbol's 10 and a gap of 4, at 23.
    EXPECT_EQ(withSymbol.titleX(), 9 + 10 + 4);
}

TEST(GrowingTextEditor, GrowsWithItsLinesUpToItsLimit)
{
    QString stored;
    Binding<QString> text{[&] { return stored; }, [&](const QString& t) { stored = t; }, {}};
    GrowingTextEditor field(text, QStringLiteral("Notes"));
    layOut(field, QSize(300, field.heightForWidth(300)));
    const int line = QFontMetrics(field.editor()->font()).lineSpacing();
    EXPECT_TRUE(field.showsPlaceholder());
    // An empty field is one line of text high plus 14 pixels around it.
    EXPECT_EQ(field.height(), line + 14);

    field.editor()->setFocus();
    QTest::keyClicks(field.editor(), QStringLiteral("one"));
    // Typing reaches the bound string at once, without leaving the field.
    EXPECT_EQ(stored, QStringLiteral("one"));
    EXPECT_FALSE(field.showsPlaceholder());
    const int oneLine = field.height();
    QTest::keyClick(field.editor(), Qt::Key_Return);
    // Two lines at once, before anything is typed on the second.
    EXPECT_GT(field.height(), oneLine + line / 2);

    // A blank is text: no placeholder.
    stored.clear();
    // A second editor starts from the emptied string, this time with a height limit of 100 for its
    // text.
    GrowingTextEditor limited(text, QStringLiteral("Notes"), 100);
    layOut(limited, QSize(300, 40));
    QTest::keyClicks(limited.editor(), QStringLiteral(" "));
    EXPECT_FALSE(limited.showsPlaceholder());
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(limited.editor(), Qt::Key_Return);
    // Twenty more lines need far more than 100 pixels, so the text area stops there and the same
    // 14 around it give 114.
    EXPECT_EQ(limited.height(), 114);
}

TEST(FieldDressing, AFieldIs26HighAndAnOutlineFollowsItsControl)
{
    QLineEdit field;
    settingsField(&field);
    EXPECT_EQ(field.height(), 26);
    EXPECT_FALSE(field.hasFrame());

    PillButton control(QStringLiteral("Choose…"));
    outlinedControl(&control);
    auto* outline = control.findChild<ControlOutline*>();
    ASSERT_NE(outline, nullptr);
    // The outline lies over the whole control, so it has to let the mouse through; the click at
    // the end proves that it does.
    EXPECT_TRUE(outline->testAttribute(Qt::WA_TransparentForMouseEvents));
    int clicks = 0;
    QObject::connect(&control, &QAbstractButton::clicked, [&] { ++clicks; });
    layOut(control, QSize(140, 26));
    EXPECT_EQ(outline->geometry(), QRect(0, 0, 140, 26));
    control.resize(180, 26);
    // The outline may catch up with the new size only after events have run, so the test waits for
    // it.
    EXPECT_TRUE(brackwen::testing::runUntil([&] { return outline->geometry() == QRect(0, 0, 180, 26); }));
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
