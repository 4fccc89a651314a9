// The shipped profiles against the shipped stage definitions: each command
// text is what the stage's options dialog makes of the saved states the
// profile brings along, so the dialog shows the profile's switches and
// saving it unchanged keeps the profile as it is.
#include "OptionDefinitions.h"
#include "ProfileBook.h"
#include "SavedOptions.h"
#include "TextFile.h"

#include <gtest/gtest.h>

using namespace profiles;

namespace {

// The command text the dialog shows and would save for these entries.
std::string DialogCommandText(const std::vector<std::string>& definitionLines, const std::string& stage,
                              const std::vector<std::string>& entries)
{
    // The entries come without their stage, so the padded stage key and a colon are put back in
    // front of each one. That gives the lines the form in which ReadStageEntries finds the entries
    // of this stage.
    std::vector<std::string> lines;
    for (const std::string& entry : entries)
        lines.push_back(options::PaddedStageKey(stage) + ":" + entry);
    const std::vector<options::SavedEntry> saved = options::ReadStageEntries(lines, stage);
    std::vector<options::OptionState> states;
    // The states follow the order of the stage's definitions, not the order in which the profile
    // lists its entries.
    for (const options::OptionDefinition& d : options::ReadStageDefinitions(definitionLines, stage)) {
        // Options of other kinds add no state, so they can't put a switch into the text.
        if (d.kind != options::OptionKind::Check && d.kind != options::OptionKind::CheckWithText)
            continue;
        const options::RestoredOption restored = options::RestoreOption(d, saved);
        states.push_back({d.switchText, d.kind == options::OptionKind::CheckWithText, restored.checked, restored.text});
    }
    return options::BuildCommandText(states);
}

} // namespace

TEST(ShippedProfiles, CommandTextsAreWhatTheirDialogsShow)
{
    const platform::TextLines definitions = platform::ReadTextLines(ORVANE_DATA "/orvane.bdf");
    const platform::TextLines shipped = platform::ReadTextLines(ORVANE_DATA "/profiles.bdf");
    ASSERT_TRUE(definitions.ok);
    ASSERT_TRUE(shipped.ok);
    std::string text;
    // Parse takes one text, so the lines are joined again, each with its line feed.
    for (const std::string& line : shipped.lines)
        text += line + "\n";
    const ProfileBook book = ProfileBook::Parse(text);
    EXPECT_TRUE(book.Problems().empty());
    // This has to stop the test when it fails: the lookups by name further down are dereferenced
    // without a check.
    ASSERT_EQ(book.Names(), (std::vector<std::string>{"Quick test", "Final"}));
    for (const std::string& name : book.Names()) {
        const Profile& profile = *book.Find(name);
        for (int s = 0; s < build::StageCount; ++s) {
            const std::string stage = build::StageKey(static_cast<build::Stage>(s));
            SCOPED_TRACE(name + " " + stage);
            const auto held = profile.options.find(stage);
            // Both must be there or both missing. The assertion leaves the test on a mismatch, so
            // the comparison below never dereferences an empty command text.
            ASSERT_EQ(held != profile.options.end(), profile.commandTexts[static_cast<std::size_t>(s)].has_value())
                << "a command text comes with the saved states that make it";
            if (held != profile.options.end()) {
                EXPECT_EQ(DialogCommandText(definitions.lines, stage, held->second),
                          *profile.commandTexts[static_cast<std::size_t>(s)]);
            }
        }
        EXPECT_FALSE(profile.gameCmd.has_value()) << "the game's options stay the user's";
        for (const auto& pause : profile.pauses)
            EXPECT_EQ(pause, false) << "nobody waits at a key";
    }
    const Profile& quick = *book.Find("Quick test");
    // The expected texts start with a space because a switch is written with its separator in
    // front.
    EXPECT_EQ(quick.commandTexts[0], " -meta");
    EXPECT_EQ(quick.commandTexts[1], " -fast");
    EXPECT_EQ(quick.commandTexts[2], " -fast");
    EXPECT_EQ(quick.modes[3], build::StageMode::None);
    EXPECT_EQ(quick.playAfterBuild, true);
    const Profile& final = *book.Find("Final");
    // An empty text is not the same as none: the profile has to hold a value here, and that value
    // has no switches. A missing command text would fail this comparison.
    EXPECT_EQ(final.commandTexts[1], "") << "a full VIS";
    EXPECT_EQ(final.commandTexts[2], " -fast -filter -super 2 -bounce 2");
    EXPECT_EQ(final.commandTexts[3], " -forcesidesvisible");
    EXPECT_EQ(final.modes[3], build::StageMode::Custom);
}
