/*
 * Each parameter's ID string is defined once as a constant, so the processor's lookups, the
 * editor's relays and the presets all spell it the same way.
 */
#pragma once

#include <array>

// The parameter IDs: the one vocabulary shared by the processor, the editor and the page.
namespace Kestrune::ParamIDs
{
// These strings are the keys used by parameter lookups and by the editor's relays. Renaming one
// changes what both ask for.
inline constexpr const char* partial1 = "partial1";
inline constexpr const char* partial2 = "partial2";
inline constexpr const char* partial3 = "partial3";
inline constexpr const char* partial4 = "partial4";
inline constexpr const char* partial5 = "partial5";
inline constexpr const char* partial6 = "partial6";
inline constexpr const char* partial7 = "partial7";
inline constexpr const char* partial8 = "partial8";
inline constexpr const char* partial9 = "partial9";
inline constexpr const char* partial10 = "partial10";
inline constexpr const char* partial11 = "partial11";
inline constexpr const char* partial12 = "partial12";
inline constexpr const char* partial13 = "partial13";
inline constexpr const char* partial14 = "partial14";
inline constexpr const char* partial15 = "partial15";
inline constexpr const char* partial16 = "partial16";

// frameBSource and bitDepth are choices: the editor binds them to combo boxes and the presets set
// them by index. The editor binds each of the remaining IDs to a slider.
inline constexpr const char* frameBSource = "frameBSource";
inline constexpr const char* scanPosition = "scanPosition";
inline constexpr const char* scanLfoRate = "scanLfoRate";
inline constexpr const char* scanLfoDepth = "scanLfoDepth";
inline constexpr const char* scanEnvAmount = "scanEnvAmount";
inline constexpr const char* spectralDecay = "spectralDecay";
inline constexpr const char* bitDepth = "bitDepth";
inline constexpr const char* velToDecay = "velToDecay";
inline constexpr const char* ampAttack = "ampAttack";
inline constexpr const char* ampDecay = "ampDecay";
inline constexpr const char* ampSustain = "ampSustain";
inline constexpr const char* ampRelease = "ampRelease";
inline constexpr const char* modAttack = "modAttack";
inline constexpr const char* modDecay = "modDecay";
inline constexpr const char* modSustain = "modSustain";
inline constexpr const char* modRelease = "modRelease";
inline constexpr const char* outputLevel = "outputLevel";

// Must equal the number of partialN constants. It sizes the array below and bounds the preset
// loops over partials.
inline constexpr int numPartials = 16;

// Partial k is entry k - 1.
inline constexpr std::array<const char*, numPartials> partials {
    partial1, partial2,  partial3,  partial4,  partial5,  partial6,  partial7,  partial8,
    partial9, partial10, partial11, partial12, partial13, partial14, partial15, partial16,
};

inline constexpr int versionHint = 1;
} // namespace Kestrune::ParamIDs
