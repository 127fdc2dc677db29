/*
 * Cuts a text between two markers, all three fuzzed, and aborts when the result breaks a rule.
 */
#include "FuzzInput.h"

#include "kit/TextCut.h"

// Input: start marker \0 end marker \0 source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList in = FuzzInput::fields(data, size, 3);
    const ExactText start(in[0]), end(in[1]), source(in[2]);

    const QString cut = TextCut::getSubStr(source.text(), start.text(), end.text());

    FUZZ_CHECK(!cut.contains(QLatin1Char('"')));
    FUZZ_CHECK(cut == cut.trimmed());
    FUZZ_CHECK(cut.size() <= source.size());
    // A start marker found at position 0 must cut nothing, like a missing one (-1).
    FUZZ_CHECK(cut.isEmpty() || source.text().indexOf(start.text()) > 0);
    return 0;
}
