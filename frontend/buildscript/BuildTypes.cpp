/*
 * Turns the Build button's caption into a build kind and a stage into its key.
 */
#include "BuildTypes.h"

namespace build {

BuildKind BuildKindFromCaption(const std::string& caption)
{
    // Any other caption, even an empty one, means a full build.
    return caption == "&BSPC" ? BuildKind::BspcOnly : BuildKind::Full;
}

const char* StageKey(Stage stage)
{
    switch (stage) {
    case Stage::Bsp:
        return "BSP";
    case Stage::Vis:
        return "VIS";
    case Stage::Light:
        return "LIGHT";
    case Stage::Bspc:
        return "BSPC";
    }
    return "";
}

} // namespace build
