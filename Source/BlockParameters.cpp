/*
 * Maps each parameter index to its ID, and at construction caches each parameter's atomic with a
 * finite starting value.
 */
#include "BlockParameters.h"

#include "ParamIDs.h"

namespace ID = Kestrune::ParamIDs;

const char* BlockParameters::parameterID (Index index) noexcept
{
    static constexpr std::array<const char*, BlockParameters::count - BlockParameters::frameBSource> afterPartials {
        ID::frameBSource, ID::scanPosition, ID::scanLfoRate, ID::scanLfoDepth, ID::scanEnvAmount, ID::spectralDecay,
        ID::bitDepth,     ID::velToDecay,   ID::ampAttack,   ID::ampDecay,     ID::ampSustain,    ID::ampRelease,
        ID::modAttack,    ID::modDecay,     ID::modSustain,  ID::modRelease,   ID::outputLevel,
    };
    // Indices below 16 are partials; later ones are offset, so bitDepth (22) reads
    // afterPartials[6].
    return index < BlockParameters::frameBSource ? ID::partials[index]
                                                 : afterPartials[index - BlockParameters::frameBSource];
}

BlockParameters::BlockParameters (juce::AudioProcessorValueTreeState& tree)
{
    static_assert (frameBSource == ID::numPartials);
    for (std::size_t i = 0; i < count; ++i)
    {
        values[i] = tree.getRawParameterValue (parameterID (static_cast<Index> (i)));
        jassert (values[i] != nullptr);
        const float value = values[i]->load();
        // A NaN or infinity present at construction is read as 0 until a finite value arrives.
        lastFinite[i] = std::isfinite (value) ? value : 0.0f;
    }
}
