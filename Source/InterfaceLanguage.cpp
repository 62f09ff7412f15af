/*
 * Maps between the page's language codes and the stored index. Matching is exact and
 * case-sensitive, so "FR" or "zh" fall back to English.
 */
#include "InterfaceLanguage.h"

namespace Kestrune
{
int languageIndexFromCode (const juce::String& code)
{
    if (code == "zh-Hans")
        return 2;
    if (code == "fr")
        return 1;
    return 0;
}

juce::String languageCodeFromIndex (int index)
{
    if (index == 2)
        return "zh-Hans";
    if (index == 1)
        return "fr";
    return "en";
}
} // namespace Kestrune
