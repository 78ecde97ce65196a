/*
 * Checks the recording's status object by itself: how it writes the elapsed time, which phases
 * count as active and when its signals fire. Signal spies count the notifications, so a setter
 * that signals without a change shows as an extra count.
 */
#include "Tarnwick/Recording/RecordingStatus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(RecordingStatusTest, ElapsedTextDropsTheFractionAndAddsHoursFromTheFirstHour)
{
    // 59.9 must not round up to a minute, and 3599 and 3600 lie on either side of the first hour.
    // Hours are not folded into days: 360000 / 3600 gives 100.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},        {59.9, "0:59"},       {61, "1:01"},          {3599, "59:59"},
        {3600, "1:00:00"},  {3661, "1:01:01"},    {36000, "10:00:00"},   {360000, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingStatus::elapsedText(RecordingStatus::Seconds(c.seconds)).toStdString(), c.text) << c.seconds;
}

TEST(RecordingStatusTest, OnlyIdleIsInactive)
{
    RecordingStatus status;
    for (RecordingPhase phase : allCases<RecordingPhase>()) {
        status.setPhase(phase);
        EXPECT_EQ(status.isActive(), phase != RecordingPhase::idle) << rawText(phase);
    }
}

TEST(RecordingStatusTest, WritingTheSameValueNotifiesNobody)
{
    RecordingStatus status;
    QSignalSpy phase(&status, &RecordingStatus::phaseChanged);
    QSignalSpy elapsed(&status, &RecordingStatus::elapsedChanged);
    QSignalSpy level(&status, &RecordingStatus::microphoneLevelChanged);
    QSignalSpy silent(&status, &RecordingStatus::microphoneSilentChanged);

    // These are the values a new status has, so the sum of 0 also checks the defaults.
    status.setPhase(RecordingPhase::idle);
    status.setElapsed(RecordingStatus::Seconds(0));
    status.setMicrophoneLevel(std::nullopt);
    status.setMicrophoneSilent(false);
    EXPECT_EQ(phase.count() + elapsed.count() + level.count() + silent.count(), 0);

    status.setPhase(RecordingPhase::recording);
    status.setPhase(RecordingPhase::recording);
    status.setElapsed(RecordingStatus::Seconds(1.5));
    status.setElapsed(RecordingStatus::Seconds(1.5));
    // Going from no value to 0 is a change and signals once; the second 0 does not.
    status.setMicrophoneLevel(0.f);
    status.setMicrophoneLevel(0.f);
    status.setMicrophoneSilent(true);
    EXPECT_EQ(phase.count(), 1);
    EXPECT_EQ(elapsed.count(), 1);
    EXPECT_EQ(level.count(), 1);
    EXPECT_EQ(silent.count(), 1);

    status.reset();
    EXPECT_EQ(status.phase(), RecordingPhase::idle);
    EXPECT_EQ(status.elapsed(), RecordingStatus::Seconds(0));
    EXPECT_EQ(status.microphoneLevel(), std::nullopt);
    EXPECT_FALSE(status.microphoneSilent());
    // One signal for entering recording and one for the return to idle.
    EXPECT_EQ(phase.count(), 2);
}
