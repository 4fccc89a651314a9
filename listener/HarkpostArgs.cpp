/*
 * Turns the command line into one HarkpostArgs and supplies the usage and version texts. Arguments
 * are read left to right, and the first help, version or error ends the reading, so what follows
 * it goes unchecked. The port rule is ParsePort's, which the window applies to its port box too.
 */
#include "HarkpostArgs.h"

#include "SessionLog.h"

namespace harkpost {

HarkpostArgs ParseHarkpostArgs(const std::vector<std::string>& args)
{
    HarkpostArgs result;
    auto fail = [](std::string error) { return HarkpostArgs{HarkpostArgs::Action::Error, {}, std::move(error)}; };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h")
            return HarkpostArgs{HarkpostArgs::Action::Help, {}, {}};
        if (arg == "--version")
            return HarkpostArgs{HarkpostArgs::Action::Version, {}, {}};
        std::string value;
        if (arg == "--port") {
            if (i + 1 >= args.size())
                return fail("--port needs a port number");
            // Steps past the value, so the loop doesn't read it as an argument of its own.
            value = args[++i];
        } else if (arg.rfind("--port=", 0) == 0) {
            // "--port=" with nothing behind it gives an empty value, which ParsePort refuses
            // below.
            value = arg.substr(7);
        } else {
            return fail("unknown argument " + arg);
        }
        if (!ParsePort(value))
            return fail("the port must be a number from 1 to 65535, not '" + value + "'");
        // A repeated --port replaces the earlier one.
        result.port = value;
    }
    return result;
}

std::string HarkpostUsage()
{
    return "Usage: harkpost [--port N]\n"
           "       harkpost --help | --version\n"
           "\n"
           "Listens on 127.0.0.1 for the feedback that Q3Map2 sends when it runs with\n"
           "-connect 127.0.0.1:<port>, shows the messages and appends them to a log file.\n"
           "\n"
           "  --port N    listen on port N at start, for this run only: the stored port\n"
           "              and \"Listen on Start\" stay as they are\n"
           "  --help      show this text\n"
           "  --version   show the version\n";
}

std::string HarkpostVersionText()
{
    return "Harkpost 1.0 build 25";
}

} // namespace harkpost
