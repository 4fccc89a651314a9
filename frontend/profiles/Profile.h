#pragma once

#include "BuildTypes.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Compile profiles: named sets of the choices that shape a build, chosen in
// one click in the main window and by name on the command line.
namespace profiles {

// The stages whose saved option states ("buildoptions.bdf") a profile can
// hold, so the options dialogs show what its command texts say.
inline constexpr std::array<const char*, 5> kOptionStages = {"BSP", "VIS", "LIGHT", "BSPC", "GAME"};

// The value names of the four Pause boxes, in stage order.
inline constexpr std::array<const char*, build::StageCount> kPauseNames = {"PauseAfterBSP", "PauseAfterVis",
                                                                           "PauseAfterLight", "PauseAfterBSPC"};

// A profile. A value it doesn't hold is left as it is when the profile is
// applied and is not compared; the shipped profiles leave the game's
// options to the user, for instance.
struct Profile {
    std::string name;
    build::PerStage<std::optional<build::StageMode>> modes{};     // BSP, VIS, LIGHT, BSPC
    build::PerStage<std::optional<std::string>> commandTexts{};   // BSPCmd ... BSPCCmd
    std::optional<std::string> gameCmd;                           // GAMECmd
    build::PerStage<std::optional<bool>> pauses{};                // PauseAfterBSP ...
    std::optional<bool> playAfterBuild;
    std::optional<bool> useLogging;
    // Saved option entries by stage key, each as "buildoptions.bdf" holds it
    // after the padded key and ':' ("-fast,1", "txt-bounce %t,2"). A stage
    // held with no entries has no saved options: its dialog starts from the
    // definitions' defaults.
    std::map<std::string, std::vector<std::string>> options;
};

// The current choices: the main window's controls and the stored command texts.
struct BuildChoices {
    build::PerStage<build::StageMode> modes{};
    build::PerStage<std::string> commandTexts{};
    std::string gameCmd = " ";
    build::PerStage<bool> pauses{};
    bool playAfterBuild = false;
    bool useLogging = false;
    // "Use Logging" can be checked (the Logging Options are set); when it
    // can't, a profile's UseLogging is neither applied nor compared.
    bool useLoggingAvailable = true;
};

// True when every value the profile holds equals the current one (saved
// option entries are not compared: the command texts say what they make).
bool Matches(const Profile& profile, const BuildChoices& choices);

// The choices with the profile's values in place.
BuildChoices Applied(const Profile& profile, BuildChoices choices);

// A profile holding every choice, and the saved option entries of every
// option stage found in the lines of "buildoptions.bdf".
Profile Capture(std::string name, const BuildChoices& choices, const std::vector<std::string>& savedOptionLines);

// The lines of "buildoptions.bdf" with the stages the profile holds
// replaced by its entries (those first, in stage order), every other line
// kept in its order. Empty lines are dropped, as the file's readers skip them.
std::vector<std::string> SavedOptionLinesWith(const Profile& profile, const std::vector<std::string>& oldLines);

// The saved option entries of one stage in lines of "buildoptions.bdf".
std::vector<std::string> StageOptionEntries(const std::vector<std::string>& lines, std::string_view stageKey);

// A command text as the options dialog writes it: one space before each
// switch. A text typed without its leading space gets one.
std::string NormalisedCommandText(std::string_view text);

// Why a command text (BSPCmd ... BSPCCmd, GAMECmd) can't be held, as a
// phrase after its name: a line break, or a double quote it doesn't close,
// would change how the rest of the batch line it goes into is split. Empty
// when it can.
std::string CommandTextProblem(std::string_view text);

// Why a saved option entry ("-fast,1", "txt-lightmapdir \"%t\",maps") can't be
// held, as a phrase after its name: it needs a comma between its key and
// value and must close every double quote it opens, and the text of a text
// field (a "txt" entry) can't hold one at all, as the options dialog refuses
// it: put in for "%t", it would not reach the compiler whole. Empty when it can.
std::string OptionEntryProblem(std::string_view entry);

// The values of the profile that a profiles file can't hold, each as its
// name and what is wrong; empty when it can hold them all.
std::vector<std::string> ValueProblems(const Profile& profile);

// Why a name can't name a profile, or empty when it can: it must not be
// empty, start or end with a space, or hold '[', ']' or a control character.
std::string NameProblem(std::string_view name);

// The name as the Profile box shows it: "Quick test", "Quick test *" once
// the choices differ from it.
std::string ShownName(std::string_view name, bool changed);

} // namespace profiles
