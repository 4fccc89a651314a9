#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Validation of the Logging Options dialog, free of any window code.
namespace logging {

// The dialog's input boxes, named after their controls.
enum class LoggingOptionsBox {
    txtPort,
    txtLogFilename,
    txtBSPC, // the log folder
};

// The dialog's controls as typed.
struct LoggingOptionsInput {
    std::string port;        // txtPort
    std::string logFilename; // txtLogFilename
    std::string logDir;      // txtBSPC
    bool autoIncrement = true; // chkAutoIncrement
    std::string appFolder;   // ends in the separator; a relative log folder counts from here
    char separator = '/';
};

// The first check that failed (box, message, title), or success with the
// values to store, in storing order: LogFilename, Port, AutoIncrement,
// LogDir (with the separator added when it lacks one) and SetLog.
struct LoggingOptionsResult {
    bool ok = false;
    LoggingOptionsBox box = LoggingOptionsBox::txtPort;
    std::string message;
    std::string title;
    std::vector<std::pair<std::string, std::string>> values;
};

// Runs the checks in their fixed order. `isFolder` tells whether a path
// names an existing folder.
LoggingOptionsResult CheckLoggingOptions(const LoggingOptionsInput& input,
                                         const std::function<bool(const std::string&)>& isFolder);

// The local file system's answer for CheckLoggingOptions.
bool LocalIsFolder(const std::string& path);

} // namespace logging
