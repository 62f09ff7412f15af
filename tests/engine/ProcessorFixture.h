/*
 * Helpers the engine tests share to read, write and capture a processor's parameters and its saved
 * state. Values go in and come out in plain units. setValue converts a plain value to the
 * normalised range before notifying the host. snapshot converts every ranged parameter back to
 * plain units, and sameValues compares two such snapshots within a tolerance. saveState returns
 * whatever getStateInformation writes.
 */
#pragma once

#include "KestruneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kestrune::test
{
inline float valueOf (const KestruneAudioProcessor& p, const char* id)
{
    // Reads the atomic raw value held by the parameter tree, which is in plain units rather than
    // normalised.
    return p.parameters.getRawParameterValue (id)->load();
}

inline void setValue (KestruneAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    // Going through setValueNotifyingHost means listeners and the raw value see the change just as
    // they would see a host's.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Every parameter's plain value, by ID.
inline std::map<juce::String, float> snapshot (KestruneAudioProcessor& p)
{
    std::map<juce::String, float> values;
    // Parameters that are not ranged are skipped; each value is read as normalised and converted
    // back, so it can differ slightly from the plain value that was set.
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

// Equal within float rounding: a reset goes through the normalised default, which need not give back
// the exact plain default of a skewed range.
inline ::testing::AssertionResult sameValues (const std::map<juce::String, float>& a,
                                              const std::map<juce::String, float>& b, float tolerance = 1.0e-6f)
{
    // The sizes are compared first because the loop below walks only a, and would otherwise miss a
    // key that only b has.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "different parameter counts";
    for (const auto& [id, value] : a)
    {
        const auto other = b.find (id);
        if (other == b.end())
            return ::testing::AssertionFailure() << id << " missing";
        if (std::abs (other->second - value) > tolerance)
            return ::testing::AssertionFailure() << id << ": " << value << " vs " << other->second;
    }
    return ::testing::AssertionSuccess();
}

inline juce::MemoryBlock saveState (KestruneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace kestrune::test
