#pragma once

#include <array>
#include <string>

namespace build {

// Compile stages, in the order the batch file runs them; the value is the
// index into the per-stage arrays below.
enum class Stage { Bsp = 0, Vis = 1, Light = 2, Bspc = 3 };
constexpr int StageCount = 4;

// The selected button of a stage's option-button array.
enum class StageMode { None = 0, Normal = 1, Custom = 2 };

// What the Build button does: a full build of a ".map" entry (caption
// "&Build") or only the bot-area file of a ".bsp" entry (caption "&BSPC").
enum class BuildKind { Full, BspcOnly };

// The build kind that a caption of the Build button stands for.
BuildKind BuildKindFromCaption(const std::string& caption);

// Stage keys: "BSP", "VIS", "LIGHT", "BSPC".
const char* StageKey(Stage stage);

template <typename T>
using PerStage = std::array<T, StageCount>;

} // namespace build
