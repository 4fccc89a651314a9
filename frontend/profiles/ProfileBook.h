#pragma once

#include "Profile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profiles {

// The profiles file lies in the program folder beside the definition files.
inline constexpr const char* ProfilesFileName = "profiles.bdf";

// A line of the profiles file that could not be read, and why.
struct ProfileProblem {
    int line = 0; // counting from 1
    std::string message;
    // "line 12: ..."
    std::string Text() const;
};

// The profiles file, a plain text file a person can read and edit:
//
//   ; comment
//   [Quick test]
//   BSP = Custom
//   BSPCmd = " -meta"
//   PauseAfterBSP = 0
//   PlayAfterBuild = 1
//   BSPOptions = "-meta,1"
//
// A profile starts with its name in brackets; its values follow, one
// "Name = value" a line, named as the settings they stand for: the stage
// modes BSP, VIS, LIGHT, BSPC (None, Normal or Custom), the command texts
// BSPCmd, VISCmd, LIGHTCmd, BSPCCmd and GAMECmd, the Pause boxes,
// PlayAfterBuild and UseLogging (0 or 1), and the saved option entries of
// a stage, one "<stage>Options" line each (an empty one: the stage has
// none). A value may stand in double quotes, which keep its spaces. A value
// that opens a double quote and doesn't close it can't be read, nor can a
// command text or option entry that would change the quoting of the batch
// line it goes into (see CommandTextProblem and OptionEntryProblem).
//
// Lines that can't be read are reported with their numbers and kept: they
// are written back where they were, as are comments, so rewriting the file
// loses nothing a person wrote into it.
class ProfileBook {
public:
    // Reads the text of a profiles file; never fails, see Problems().
    static ProfileBook Parse(std::string_view text);

    // The file's text: the profiles in their order, each followed by the
    // lines kept with it; a file that held nothing starts with a header
    // comment that explains the format.
    std::string Text() const;

    const std::vector<ProfileProblem>& Problems() const { return m_problems; }

    // The names of the profiles, in file order.
    std::vector<std::string> Names() const;
    // The profile of that name (exact letter case), or null.
    const Profile* Find(std::string_view name) const;
    // Replaces the profile of the same name where it stands, or adds it at the end.
    void Put(const Profile& profile);
    // Removes the profile; false when there is none of that name.
    bool Remove(std::string_view name);

private:
    // A profile with the comments and unreadable lines found in its block,
    // or (without a profile) lines written back as they were read: those
    // before the first profile, and a block whose name was taken already.
    struct Section {
        std::optional<Profile> profile;
        std::vector<std::string> lines;
    };

    std::vector<Section> m_sections;
    std::vector<ProfileProblem> m_problems;
    // Read from a file that held something: a new (or empty) file gets a
    // header that explains it.
    bool m_read = false;
};

// Reading and writing the file.
struct ProfileBookRead {
    bool ok = true;          // false: the file exists but can't be read
    bool exists = false;
    int errorNumber = 0;
    std::string errorText;
    ProfileBook book;
};
ProfileBookRead ReadProfileBook(const std::filesystem::path& file);

// Writes the whole new file beside the old one, then renames it over it.
// A file without write permission is left alone, as someone made it so.
// Returns the failure's text, or empty when written.
std::string WriteProfileBook(const std::filesystem::path& file, const ProfileBook& book);

} // namespace profiles
