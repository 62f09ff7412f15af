/*
 * Makes the one sound apply to every MIDI note and every channel.
 */
#include "AdditiveSound.h"

AdditiveSound::~AdditiveSound() = default;

bool AdditiveSound::appliesToNote (int)
{
    return true;
}

bool AdditiveSound::appliesToChannel (int)
{
    return true;
}
