/*
 * Sends Qt messages of four kinds through the installed handler and compares the captured
 * application log, in order, with the expected lines.
 */
#include "Quillmere/QtMessageLog.h"
#include "tests/support/CapturedLog.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {
Q_LOGGING_CATEGORY(probe, "qt.probe")
}

TEST(QtMessageLog, QtsWarningsReachTheApplicationLog)
{
    // After two installs each message must still be logged once.
    QtMessageLog::install();
    QtMessageLog::install();
    CapturedLog log;
    qWarning("the font cache is stale");
    qCWarning(probe) << "no such plugin";
    qInfo("plain info");
    // Absent from the expected lines, so its arrival fails the test.
    qDebug("only for the system log");
    EXPECT_EQ(log.lines(), (QStringList{
                               QStringLiteral("WARN [qt] the font cache is stale"),
                               QStringLiteral("WARN [qt] qt.probe: no such plugin"),
                               QStringLiteral("INFO [qt] plain info"),
                           }));
}
