#include "Tarnwick/Platform/Text/EngineLines.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;

namespace {

// A line of words side by side, each given as its text and the gap before it (in pixels; the
// first one's is its left edge), each glyph 8 pixels wide.
std::vector<EngineLines::Word> line(const std::vector<std::pair<const char*, int>>& words)
{
    std::vector<EngineLines::Word> result;
    int x = 0;
    for (const auto& [text, gap] : words) {
        x += gap;
        const int width = 8 * int(QString::fromUtf8(text).size());
        result.push_back({QString::fromUtf8(text), QRect(x, 10, width, 14), 90});
        x += width;
    }
    return result;
}

QStringList texts(const std::vector<EngineLines::Word>& words)
{
    QStringList result;
    for (const EngineLines::Word& word : words)
        result.append(word.text);
    return result;
}

} // namespace

TEST(EngineLines, WordsSplitAtANarrowGapBesideASignAreJoined)
{
    struct Case {
        std::vector<std::pair<const char*, int>> words;
        QStringList expected;
    };
    const Case cases[] = {
        // Monospaced print: the dot's cell leaves a gap a third of a blank.
        {{{"$", 3}, {"grep", 12}, {"-c", 14}, {"NAME", 12}, {"config.", 12}, {"ini", 4}},
         {"$", "grep", "-c", "NAME", "config.ini"}},
        {{{"$", 3}, {"sed", 13}, {"report.txt", 12}, {">", 12}, {"summary.", 12}, {"txt", 5}},
         {"$", "sed", "report.txt", ">", "summary.txt"}},
        // A narrow gap between letters is the engine's to judge.
        {{{"one", 0}, {"two", 12}, {"three", 12}, {"fo", 12}, {"ur", 4}}, {"one", "two", "three", "fo", "ur"}},
        // Gaps of a blank or wider stay, and a line of too few gaps has no usual one.
        {{{"e.g.", 0}, {"a", 7}, {"file", 12}, {"name", 12}}, {"e.g.", "a", "file", "name"}},
        {{{"config.", 0}, {"ini", 4}, {"now", 12}}, {"config.", "ini", "now"}},
    };
    for (const Case& c : cases) {
        std::vector<EngineLines::Word> words = line(c.words);
        EngineLines::joinNarrowGaps(words);
        EXPECT_EQ(texts(words), c.expected) << qPrintable(c.expected.join(u' '));
    }
    // The joined word spans both boxes and takes the lower confidence.
    std::vector<EngineLines::Word> words = line({{"$", 3}, {"ls", 12}, {"-l", 12}, {"hosts.", 12}, {"txt", 4}});
    words[4].confidence = 40;
    EngineLines::joinNarrowGaps(words);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[3].box, QRect(QPoint(79, 10), QPoint(154, 23)));
    EXPECT_EQ(words[3].confidence, 40);
}
