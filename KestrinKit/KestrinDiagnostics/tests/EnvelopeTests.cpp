/*
 * Serializes events with Envelope, damages the bytes in various ways and checks that isWellFormed
 * accepts the whole ones only.
 */
#include "KestrinKit/KestrinDiagnostics/Envelope.h"

#include <gtest/gtest.h>

using namespace kestrin;

TEST(EnvelopeTests, TellsAWholeEnvelopeFromADamagedOne)
{
    ReportEvent event = ReportEvent::make(ReportLevel::error);
    // Cyrillic takes more bytes than characters, so a length counted in characters would not match
    // the payload.
    event.message = QStringLiteral("Сохранение не удалось\nвторая строка");
    const QByteArray plain = Envelope(event).bytes();
    const QByteArray attached =
        Envelope(event, ReportAttachment{QStringLiteral("brackwen.log"), QStringLiteral("text/plain"), "a\nb\n"}).bytes();
    // The first line feed ends the envelope header, so firstFeed + 1 splits the bytes into the
    // header and its items.
    const qsizetype firstFeed = plain.indexOf('\n');
    struct Case {
        const char* name;
        QByteArray bytes;
        bool wellFormed;
    };
    // Losing the final line feed does no harm, as the item is complete without it. Losing five
    // bytes cuts into the JSON itself.
    const Case cases[] = {
        {"event", plain, true},
        {"event and attachment", attached, true},
        {"without the last line feed", plain.chopped(1), true},
        {"item without a length", "{}\n{\"type\":\"event\"}\n{\"message\":\"x\"}\n", true},
        {"empty", {}, false},
        {"header only", plain.left(firstFeed + 1), false},
        {"cut inside the event", plain.left(plain.size() - 5), false},
        {"cut inside the attachment", attached.left(attached.size() - 3), false},
        {"header no JSON", "event\n" + plain.mid(firstFeed + 1), false},
        {"item without a type", "{}\n{\"length\":2}\n{}\n", false},
        {"negative length", "{}\n{\"type\":\"event\",\"length\":-1}\n{}\n", false},
        {"blank line after the items", plain + "\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Envelope::isWellFormed(c.bytes), c.wellFormed) << c.name;
}
