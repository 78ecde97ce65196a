#pragma once

#include "tests/support/GoldenImage.h"

// The annotation model's golden images lie in tests/data/goldens.
namespace golden {

inline void expectMatches(const QImage& drawn, const QString& name)
{
    expectMatchesIn(QStringLiteral(BRACKWEN_EDITOR_MODEL_TEST_DATA "/goldens"), drawn, name);
}

} // namespace golden
