#include "FactoryPresets.h"
#include "KestruneAudioProcessor.h"
#include "ParamIDs.h"

#include <algorithm>
#include <vector>

namespace
{
namespace ID = Kestrune::ParamIDs;

// A setting of a preset other than the partial levels; a choice is given by its index.
struct Setting
{
    const char* parameterID;
    float value;
    bool isChoiceIndex = false;
};

Setting choiceIndex (const char* parameterID, int index)
{
    return { parameterID, static_cast<float> (index), true };
}

struct FactoryPreset
{
    const char* name;
    std::vector<float> partials;
    std::vector<Setting> settings;
};

std::vector<float> harmonicSeries (bool oddOnly)
{
    std::vector<float> levels;
    for (int k = 1; k <= ID::numPartials; ++k)
        levels.push_back (oddOnly && k % 2 == 0 ? 0.0f : 1.0f / static_cast<float> (k));
    return levels;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "Pure Sine", { 1.0f }, {} },
        { "Sawtooth", harmonicSeries (false), {} },
        { "Square", harmonicSeries (true), {} },
        { "Organ",
          { 1.0f, 0.85f, 0.6f, 0.45f, 0.2f, 0.3f, 0.0f, 0.25f },
          { { ID::ampSustain, 1.0f }, { ID::ampRelease, 0.08f } } },
        { "Morph Pad",
          { 1.0f, 0.5f, 0.3f, 0.2f, 0.12f, 0.08f },
          { choiceIndex (ID::frameBSource, 2),
            { ID::scanPosition, 0.15f },
            { ID::scanLfoRate, 0.25f },
            { ID::scanLfoDepth, 0.7f },
            { ID::ampAttack, 0.6f },
            { ID::ampDecay, 1.0f },
            { ID::ampSustain, 0.85f },
            { ID::ampRelease, 1.2f } } },
        { "Lo-Fi Bells",
          { 1.0f, 0.2f, 0.0f, 0.6f, 0.0f, 0.3f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.25f },
          { { ID::spectralDecay, 0.6f },
            choiceIndex (ID::bitDepth, 3),
            { ID::velToDecay, 0.3f },
            { ID::ampAttack, 0.002f },
            { ID::ampDecay, 1.5f },
            { ID::ampSustain, 0.0f },
            { ID::ampRelease, 1.0f } } },
    };
    return presets;
}

void setWithGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
} // namespace

juce::StringArray Kestrune::factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.name);
    return names;
}

void KestruneAudioProcessor::applyFactoryPreset (const juce::String& presetName)
{
    // Every parameter is set once, straight to the value the preset leaves it at. Hosts may hand the
    // edits back to the processor later, from their audio thread, and some lose edits made while a
    // block is processed: an intermediate value (the default before the preset's own) could then
    // arrive last and undo the preset.
    const auto& all = getParameters();
    std::vector<float> targets;
    targets.reserve (static_cast<size_t> (all.size()));
    for (auto* parameter : all)
        targets.push_back (parameter->getDefaultValue());

    const auto& presets = factoryPresets();
    const auto match =
        std::find_if (presets.begin(), presets.end(), [&] (const FactoryPreset& p) { return presetName == p.name; });

    if (match != presets.end())
    {
        const auto target = [this, &targets] (const char* parameterID, float value)
        {
            if (auto* parameter = parameters.getParameter (parameterID))
                targets[static_cast<size_t> (parameter->getParameterIndex())] = parameter->convertTo0to1 (value);
        };

        for (size_t i = 0; i < match->partials.size() && i < ID::partials.size(); ++i)
            target (ID::partials[i], juce::jlimit (0.0f, 1.0f, match->partials[i]));
        for (const auto& setting : match->settings)
            target (setting.parameterID,
                    setting.isChoiceIndex ? static_cast<float> (static_cast<int> (setting.value)) : setting.value);
    }

    for (int i = 0; i < all.size(); ++i)
        setWithGesture (*all[i], targets[static_cast<size_t> (i)]);
}
