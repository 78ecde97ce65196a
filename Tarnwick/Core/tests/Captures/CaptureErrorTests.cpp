/*
 * Pins down how capture errors compare, hash, name themselves and expose their payloads. Two tests
 * share distinctErrors, whose entries differ pairwise and whose first ten follow the order of the
 * kinds. The last test reads a payload back by type.
 */
#include "Tarnwick/Core/Captures/CaptureError.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;

namespace {

// The first ten entries must stay one per kind, in kind order, because CaseNamesInOrder indexes
// them. The entries after them repeat kinds with another text, so equality has to look at the
// payload as well.
std::vector<CaptureError> distinctErrors()
{
    return {
        CaptureError::permissionDenied(),
        CaptureError::displayNotFound(),
        CaptureError::windowNotFound(),
        CaptureError::processingFailed(),
        CaptureError::encodingFailed(),
        CaptureError::writeFailed(QStringLiteral("Input/output error")),
        CaptureError::writeNotPermitted(),
        CaptureError::diskFull(),
        CaptureError::saveFolderMissing(),
        CaptureError::captureFailed(QStringLiteral("Input/output error")),
        CaptureError::writeFailed(QStringLiteral("Read-only file system")),
        CaptureError::captureFailed(QString()),
        CaptureError::writeFailed(QString()),
    };
}

} // namespace

TEST(CaptureError, EqualOnlyWithTheSameCaseAndText)
{
    const auto left = distinctErrors();
    // A second, separately built list makes the diagonal compare two objects, not one with itself.
    const auto right = distinctErrors();
    for (size_t i = 0; i < left.size(); ++i) {
        for (size_t j = 0; j < right.size(); ++j)
            EXPECT_EQ(left[i] == right[j], i == j) << i << " vs " << j;
        EXPECT_EQ(qHash(left[i]), qHash(right[i])) << i;
    }
}

TEST(CaptureError, CaseNamesInOrder)
{
    const char* const names[] = {"permissionDenied", "displayNotFound", "windowNotFound", "processingFailed",
                                 "encodingFailed", "writeFailed", "writeNotPermitted", "diskFull",
                                 "saveFolderMissing", "captureFailed"};
    const auto errors = distinctErrors();
    const auto kinds = allCases<CaptureError::Kind>();
    // A count mismatch must stop the test here, since the loop indexes kinds by the length of
    // names.
    ASSERT_EQ(kinds.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(errors[i].caseName().toStdString(), names[i]);
        EXPECT_EQ(errors[i].kind(), kinds[i]) << names[i];
    }
}

TEST(CaptureError, TextPayloadIsReadable)
{
    const CaptureError error = CaptureError::writeFailed(QStringLiteral("Read-only file system"));
    ASSERT_NE(error.as<CaptureError::WriteFailed>(), nullptr);
    EXPECT_EQ(error.as<CaptureError::WriteFailed>()->description, QStringLiteral("Read-only file system"));
    // Asking for another kind's payload gives null, even though both kinds carry text.
    EXPECT_EQ(error.as<CaptureError::CaptureFailed>(), nullptr);
}
