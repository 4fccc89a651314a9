/*
 * Turns the dialog's typed texts into either the first complaint or a list of settings ready to
 * store, and stores nothing itself. The folder test comes in as a function, so the checks don't
 * depend on a real file system. LocalIsFolder is the answer for local disks.
 */
#include "LoggingOptionsChecks.h"

#include "MapEntry.h"
#include "PortSearch.h"

#include <filesystem>
#include <system_error>

namespace logging {

namespace {

// ok keeps its default of false and values stays empty, so a failed check hands over nothing to
// store.
LoggingOptionsResult Fail(LoggingOptionsBox box, const char* message, const char* title)
{
    LoggingOptionsResult result;
    result.box = box;
    result.message = message;
    result.title = title;
    return result;
}

} // namespace

LoggingOptionsResult CheckLoggingOptions(const LoggingOptionsInput& input,
                                         const std::function<bool(const std::string&)>& isFolder)
{
    using B = LoggingOptionsBox;
    if (!IsValidPortText(input.port))
        return Fail(B::txtPort, "The Port number must be numeric!", "Must be numerical");
    if (input.logFilename.empty())
        return Fail(B::txtLogFilename, "You must set a filename to use!", "Must have filename");
    if (input.logDir.empty())
        return Fail(B::txtBSPC, "Log Directory is not a valid directory!", "Needs valid directory!");
    // The build puts a relative log folder under the program's folder, so
    // that is the folder to test, whatever the current folder is.
    const bool full = build::IsFullPath(input.logDir, input.separator);
    // With appFolder "/opt/app/" and logDir "logs" the folder tested is "/opt/app/logs", yet the
    // relative text "logs/" is what gets stored.
    if (!isFolder(full ? input.logDir : input.appFolder + input.logDir))
        return Fail(B::txtBSPC, "Log Directory is not a valid directory!", "Needs valid directory!");

    LoggingOptionsResult result;
    result.ok = true;
    std::string logDir = input.logDir;
    // back() needs a non-empty string, which the empty check above ensures.
    if (logDir.back() != input.separator)
        logDir += input.separator;
    result.values = {
        {"LogFilename", input.logFilename},
        {"Port", input.port},
        {"AutoIncrement", input.autoIncrement ? "1" : "0"},
        {"LogDir", logDir},
        {"SetLog", "True"},
    };
    return result;
}

bool LocalIsFolder(const std::string& path)
{
    // With an error code passed, is_directory answers false for a missing path instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace logging
