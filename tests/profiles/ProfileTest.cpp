// What a profile holds, applying it, telling whether the choices still are
// its own, and taking them into a profile.
#include "Profile.h"

#include <gtest/gtest.h>

using namespace profiles;
using build::StageMode;

namespace {

// The common starting point. The change rows further down rely on differing from these values: a
// row that set what is already here would not break the match. useLoggingAvailable keeps its
// default.
BuildChoices Choices()
{
    BuildChoices c;
    c.modes = {StageMode::Normal, StageMode::Normal, StageMode::Custom, StageMode::None};
    c.commandTexts = {"", "", " -fast -filter", " -forcesidesvisible"};
    c.gameCmd = " +set developer 1";
    c.pauses = {true, false, true, false};
    c.playAfterBuild = false;
    c.useLogging = true;
    return c;
}

} // namespace

TEST(Profile, MatchesComparesOnlyWhatItHolds)
{
    Profile p;
    EXPECT_TRUE(Matches(p, Choices())) << "an empty profile holds nothing to differ";
    p.modes[2] = StageMode::Custom;
    p.commandTexts[2] = " -fast -filter";
    // The mode and the command text agree with Choices, so this value alone makes the match fail,
    // and the next check can show that it is skipped when logging isn't available.
    p.useLogging = false;
    EXPECT_FALSE(Matches(p, Choices()));
    BuildChoices noLogging = Choices();
    noLogging.useLoggingAvailable = false;
    EXPECT_TRUE(Matches(p, noLogging)) << "Use Logging that can't be checked is not compared";

    // A plain function pointer is enough because the lambdas capture nothing; one that did would
    // not convert to it.
    struct Change {
        const char* name;
        void (*apply)(BuildChoices&);
    };
    // Capture fills in each value the rows below change, so a single change has to be noticed.
    Profile all = Capture("All", Choices(), {});
    const Change changes[] = {
        {"mode", [](BuildChoices& c) { c.modes[3] = StageMode::Normal; }},
        {"command text", [](BuildChoices& c) { c.commandTexts[2] = " -fast"; }},
        {"game options", [](BuildChoices& c) { c.gameCmd = " "; }},
        {"pause", [](BuildChoices& c) { c.pauses[1] = true; }},
        {"play", [](BuildChoices& c) { c.playAfterBuild = true; }},
        {"logging", [](BuildChoices& c) { c.useLogging = false; }},
    };
    EXPECT_TRUE(Matches(all, Choices()));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Taken fresh for each row, so changes do not add up and a failure points at one value.
        BuildChoices c = Choices();
        change.apply(c);
        EXPECT_FALSE(Matches(all, c));
        // Capturing the changed choices gives a profile that matches them again, so the difference
        // lay in the value and not in how it was captured.
        EXPECT_TRUE(Matches(Capture("Again", c, {}), c));
    }
}

TEST(Profile, AppliedSetsWhatItHoldsAndLeavesTheRest)
{
    Profile p;
    p.modes[0] = StageMode::Custom;
    p.commandTexts[0] = " -meta";
    p.pauses[0] = false;
    p.playAfterBuild = true;
    p.useLogging = false;
    const BuildChoices after = Applied(p, Choices());
    EXPECT_EQ(after.modes[0], StageMode::Custom);
    EXPECT_EQ(after.commandTexts[0], " -meta");
    EXPECT_FALSE(after.pauses[0]);
    EXPECT_TRUE(after.playAfterBuild);
    EXPECT_FALSE(after.useLogging);
    // From here on the values are ones the profile does not hold, so they must come through from
    // Choices unchanged.
    EXPECT_EQ(after.modes[2], StageMode::Custom);
    EXPECT_EQ(after.commandTexts[3], " -forcesidesvisible");
    EXPECT_EQ(after.gameCmd, " +set developer 1");
    // A profile must match right after being applied, or it would be shown as changed as soon as
    // it was chosen.
    EXPECT_TRUE(Matches(p, after));

    BuildChoices cantLog = Choices();
    cantLog.useLoggingAvailable = false;
    // The profile holds false and Choices has true, so true here shows that the value was passed
    // over.
    EXPECT_TRUE(Applied(p, cantLog).useLogging) << "a box that can't be checked is not changed";
}

TEST(Profile, SavedOptionsTravelWithTheProfile)
{
    // A line is the stage name padded to five characters, a colon and the entry. An empty line
    // among them must do no harm.
    const std::vector<std::string> saved = {"LIGHT:-fast,1", "LIGHT:txt-bounce %t,2", "BSPC :-optimize,1",
                                            "BSP  :-meta,1", "", "GAME :+set developer 1,1"};
    const Profile p = Capture("P", Choices(), saved);
    EXPECT_EQ(p.options.at("LIGHT"), (std::vector<std::string>{"-fast,1", "txt-bounce %t,2"}));
    EXPECT_EQ(p.options.at("BSP"), std::vector<std::string>{"-meta,1"}) << "BSP and BSPC keep apart";
    EXPECT_EQ(p.options.at("BSPC"), std::vector<std::string>{"-optimize,1"});
    // VIS has no saved line and is still held, with an empty list; at() would throw if it were
    // missing.
    EXPECT_TRUE(p.options.at("VIS").empty());

    // Applied to a file that has moved on since: each stage the profile
    // holds is replaced whole, VIS's lines (none in the profile) go.
    const std::vector<std::string> now = {"VIS  :-fast,1", "LIGHT:-filter,1", "BSP  :-meta,0", "BSPC :-optimize,0",
                                          "GAME :+set developer 1,0"};
    // The held stages come out as BSP, LIGHT, BSPC and GAME, whatever their order in now. The old
    // entries ending in 0 are gone, not merged with the new ones.
    EXPECT_EQ(SavedOptionLinesWith(p, now),
              (std::vector<std::string>{"BSP  :-meta,1", "LIGHT:-fast,1", "LIGHT:txt-bounce %t,2",
                                        "BSPC :-optimize,1", "GAME :+set developer 1,1"}));
    Profile onlyLight;
    onlyLight.options["LIGHT"] = {"-fast,0"};
    // Held stages are written first. The lines of the other stages follow in the order they had in
    // now, with the old LIGHT line taken out.
    EXPECT_EQ(SavedOptionLinesWith(onlyLight, now),
              (std::vector<std::string>{"LIGHT:-fast,0", "VIS  :-fast,1", "BSP  :-meta,0", "BSPC :-optimize,0",
                                        "GAME :+set developer 1,0"}));
}

TEST(Profile, NamesAndHowTheBoxShowsThem)
{
    EXPECT_EQ(NameProblem("Quick test"), "");
    // Square brackets delimit the header line a name is written in, and spaces at either end or a
    // tab are refused too. An empty result means the name is good.
    for (const char* bad : {"", " lead", "trail ", "a[b", "a]b", "tab\there"})
        EXPECT_NE(NameProblem(bad), "") << bad;
    EXPECT_EQ(ShownName("Quick test", true), "Quick test *");
    EXPECT_EQ(ShownName("Quick test", false), "Quick test");
    // A missing leading space is added so that the text can follow straight after what stands
    // before it on the command line. Text that has the space gets no second one, and empty text
    // stays empty.
    EXPECT_EQ(NormalisedCommandText("-fast"), " -fast");
    EXPECT_EQ(NormalisedCommandText(" -fast"), " -fast");
    EXPECT_EQ(NormalisedCommandText(""), "");
}
