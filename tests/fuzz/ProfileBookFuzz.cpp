// Fuzz target: the profiles file. Any text reads without failing; no value
// taken in could change the quoting of a batch line; writing it back and
// reading that again gives the same profiles, the same problems (the lines
// that can't be read are kept, so they are found again) and, written once
// more, the same text.

#include "FuzzSupport.h"

#include "Profile.h"
#include "ProfileBook.h"
#include "TextFile.h"

#include <string>
#include <vector>

namespace {

bool SameProfile(const profiles::Profile& a, const profiles::Profile& b)
{
    return a.name == b.name && a.modes == b.modes && a.commandTexts == b.commandTexts && a.gameCmd == b.gameCmd &&
           a.pauses == b.pauses && a.playAfterBuild == b.playAfterBuild && a.useLogging == b.useLogging &&
           a.options == b.options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::Text(data, size);
    const profiles::ProfileBook book = profiles::ProfileBook::Parse(input);
    for (const profiles::ProfileProblem& problem : book.Problems())
        FUZZ_CHECK(problem.line >= 1);
    for (const std::string& name : book.Names())
        FUZZ_CHECK(profiles::ValueProblems(*book.Find(name)).empty());

    const std::string text = book.Text();
    const profiles::ProfileBook again = profiles::ProfileBook::Parse(text);
    FUZZ_CHECK(again.Names() == book.Names());
    for (const std::string& name : book.Names())
        FUZZ_CHECK(SameProfile(*book.Find(name), *again.Find(name)));
    FUZZ_CHECK(again.Problems().size() == book.Problems().size());
    FUZZ_CHECK(again.Text() == text);

    // The input as the lines of "buildoptions.bdf": each profile's saved
    // states replace their stages' lines and come back as they were.
    const std::vector<std::string> lines = platform::SplitLines(std::string(input));
    for (const std::string& name : book.Names()) {
        const profiles::Profile& profile = *book.Find(name);
        const std::vector<std::string> written = profiles::SavedOptionLinesWith(profile, lines);
        for (const auto& [stage, entries] : profile.options)
            FUZZ_CHECK(profiles::StageOptionEntries(written, stage) == entries);
        (void)profiles::Matches(profile, profiles::Applied(profile, profiles::BuildChoices{}));
    }
    return 0;
}
