/*
 * Builds maps from the command line without a window, from parsed arguments to an exit status. The
 * stored choices, a named profile over them and the build settings are gathered first, and a fatal
 * problem there ends the run before any map starts. Each file then becomes a queue entry,
 * buildable or not, and the Qt event loop runs until the queue reports that everything has ended.
 * Meanwhile timer ticks and ended maps trigger a drawing that compares the queue's views with
 * those last shown. The final views give the summary, the exit status and the JUnit report.
 */
#include "CommandLineBuild.h"

#include "BuildQueue.h"
#include "BuildSession.h"
#include "CommandLine.h"
#include "FileStatus.h"
#include "FolderListing.h"
#include "JUnitReport.h"
#include "JsonProgress.h"
#include "MapArguments.h"
#include "MapEntry.h"
#include "OrvaneFolder.h"
#include "ProfileBook.h"
#include "Registry.h"
#include "StoredBuildChoices.h"
#include "StoredChoices.h"
#include "Terminal.h"
#include "TerminalProgress.h"
#include "TextFile.h"
#include "TextUtil.h"
#include "TimeParts.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace buildqueue {
namespace {

void Print(FILE* stream, const std::string& text)
{
    // Written by length rather than as a format string, so a percent sign in a path or message
    // comes out as it is. The flush makes progress appear at once even when the output goes to a
    // pipe or file.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// The choices to build with: the stored ones, or the named profile's over
// them; `chosen` gets the profile.
build::Result<profiles::BuildChoices> Choices(const std::string& appFolder, const std::string& profileName,
                                              std::optional<profiles::Profile>& chosen)
{
    profiles::BuildChoices choices = profiles::ReadStoredChoices();
    if (profileName.empty())
        return choices;
    const std::string file = appFolder + profiles::ProfilesFileName;
    const profiles::ProfileBookRead read = profiles::ReadProfileBook(file);
    if (!read.ok)
        return build::BuildError{read.errorNumber, "the profiles can't be read: " + read.errorText + ": " + file};
    // Problems inside a readable profiles file are only told; the build goes on as long as the
    // wanted profile is found.
    for (const profiles::ProfileProblem& problem : read.book.Problems())
        Print(stderr, "orvane: " + file + ", " + problem.Text() + "\n");
    const profiles::Profile* profile = read.book.Find(profileName);
    if (!profile) {
        std::string names;
        // Profiles a and b give: (its profiles: "a", "b"). With no names the whole parenthesis is
        // left out.
        for (const std::string& name : read.book.Names())
            names += (names.empty() ? "" : ", ") + ("\"" + name + "\"");
        return build::BuildError{ENOENT, "there is no profile named \"" + profileName + "\" in " + file +
                                             (names.empty() ? "" : " (its profiles: " + names + ")")};
    }
    // Copied out, since the pointer leads into the book that was read here and ends with this
    // function.
    chosen = *profile;
    return profiles::Applied(*profile, choices);
}

// "2026-12-16T05:30:22", the time in UTC.
std::string Timestamp(std::time_t time)
{
    std::tm parts {};
    char text[32] = "";
    // If the time can't be split, the text stays empty, and JUnitXml then leaves out the timestamp
    // attribute.
    if (platform::UtcTimeParts(time, parts))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// The JUnit report can be written: its folder is there and takes new files
// (the report goes in as a new file renamed over the old). Told before any
// map is built rather than after hours of building.
std::string JUnitFolderProblem(const std::string& file)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute first: a bare name such as report.xml has an empty parent path, while its
    // absolute form has the current folder as parent.
    const fs::path folder = fs::absolute(file, ec).parent_path();
    if (ec || !fs::is_directory(folder, ec))
        return "the JUnit report can't be written: there is no folder " + folder.string();
    if (const int error = platform::NewFileAccessError(folder); error != 0)
        return "the JUnit report can't be written into " + folder.string() + ": " + std::strerror(error);
    return "";
}

} // namespace

bool StoredStopAtLeak()
{
    return stored::CheckState(kStopAtLeakSetting, true);
}

bool StoredOnlyWhatChanged()
{
    return stored::CheckState(kOnlyWhatChangedSetting, true);
}

build::Result<build::CommandContext> ContextForMapFile(const std::string& appFolder,
                                                       const profiles::BuildChoices& choices,
                                                       const build::BuildSettings& settings, const std::string& file)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // MapEntryForFile needs a full path. Normalizing is by text alone: maps/../maps/box.map
    // becomes maps/box.map below the current folder, and symbolic links are not followed.
    const std::string path = fs::absolute(file, ec).lexically_normal().string();
    if (ec || !fs::is_regular_file(path, ec))
        return build::BuildError{ENOENT, "there is no map file " + file};
    const std::optional<std::string> entry = cli::MapEntryForFile(settings.gameDir, path);
    if (!entry)
        return build::BuildError{EINVAL, path + " is not in the maps folder of a mod folder of the game folder " +
                                             settings.gameDir};
    build::CommandContext context;
    context.appFolder = appFolder;
    context.separator = platform::kFolderSeparator;
    context.settings = settings;
    // Set after the settings are copied in, or the copy would put the settings' own game options
    // back over the choices'.
    context.settings.gameCmd = choices.gameCmd;
    build::WindowState& window = context.window;
    window.entry = *entry;
    // The ending is compared without regard to case, so BOX.MAP gets a full build too. A file with
    // another ending is refused even when it lies in a proper maps folder.
    if (text::EndsWithNoCase(*entry, ".map"))
        window.kind = build::BuildKind::Full;
    else if (text::EndsWithNoCase(*entry, ".bsp"))
        window.kind = build::BuildKind::BspcOnly;
    else
        return build::BuildError{EINVAL, path + " is neither a .map nor a .bsp file"};
    window.modes = choices.modes;
    window.bspcAvailable = !settings.bspcExe.empty();
    window.useLogging = true;
    UseLogDefaults(context);
    return context;
}

int RunCommandLineBuild(const cli::BuildArgs& args)
{
    // Prints the problem and gives status 1, so that a check can report and leave in a single
    // return. It serves only problems found before the queue starts; later ones go into the
    // summary or the status.
    auto fail = [](const std::string& problem) {
        Print(stderr, "orvane: " + problem + "\n");
        return 1;
    };
    if (!args.error.empty())
        return fail(args.error + "\nTry 'orvane --help'.");

    registry::SetSettingsProduct("Orvane");
    const platform::ProgramFolder folder = program::ChooseOrvaneFolder();
    // Told but not fatal: the run goes on with the folder that was chosen.
    if (!folder.problem.empty())
        Print(stderr, "orvane: " + folder.problem + "\n");
    std::optional<profiles::Profile> profile;
    build::Result<profiles::BuildChoices> choices = Choices(folder.folder, args.profile, profile);
    if (!choices)
        return fail(choices.error().description);
    // The stored command texts (a stage never saved builds with what its
    // dialog's defaults make), with the profile's in place.
    build::BuildSettings settings = build::ReadBuildSettings();
    // Without a profile the condition fails at once and the stored texts stay. With one, only the
    // stages for which it holds a text are replaced.
    for (std::size_t i = 0; profile && i < settings.commandTexts.size(); ++i)
        if (profile->commandTexts[i])
            settings.commandTexts[i] = *profile->commandTexts[i];
    if (settings.gameDir.empty() || settings.q3map2.empty())
        return fail("set the game and Q3Map2 in Directory Options first (orvane without --build)");

    // Folders stand for their maps; a shard keeps its share of them.
    const cli::MapArguments given = cli::ExpandMapArguments(args.maps);
    if (!given.error.empty())
        return fail(given.error);
    // given.maps keeps the full list beside the share, because the start line and the share
    // message name both counts.
    const std::vector<cli::GivenMap> maps = args.shard ? cli::MapsOfShard(given.maps, *args.shard) : given.maps;
    // Counts the maps given, not those left in the share: two maps with a shard that keeps one of
    // them are still refused.
    if (args.play && given.maps.size() > 1)
        return fail("--play starts the game on one map: give only one");
    if (!args.junit.empty())
        if (const std::string problem = JUnitFolderProblem(args.junit); !problem.empty())
            return fail(problem);
    // Two clocks for two uses: the steady one measures the run's length, which a change of the
    // system time can't distort, and the other gives the report its date.
    const auto startTime = std::chrono::steady_clock::now();
    const std::time_t startClock = std::time(nullptr);

    build::MadeBatchList batches;
    BuildQueue queue(batches);
    std::vector<std::string> sources; // by the queue's index: the file given, for a map that can't be built
    for (const cli::GivenMap& map : maps) {
        const std::string& file = map.file;
        build::Result<build::CommandContext> context = ContextForMapFile(folder.folder, *choices, settings, file);
        // A file without a context still takes a place in the queue, so it shows up in the
        // progress, the summary and the report, and the other maps are built all the same.
        if (context)
            queue.Add(*context);
        else
            queue.AddNotBuildable(build::FileNamePart(file, platform::kFolderSeparator), context.error().description);
        // Keeps this list in step with the queue's indexes: a new entry gets this file, and if the
        // count did not grow nothing is added.
        sources.resize(queue.Count(), file);
    }
    const std::string shardText =
        args.shard ? std::to_string(args.shard->index) + "/" + std::to_string(args.shard->count) : "";
    auto reportOf = [&queue, &sources](std::size_t i, const MapView& view) {
        // The entry is empty for a map that can't be built, so the file as given stands in for it.
        // The session pointer can be null, and the report is then made without stage progress.
        const std::string& entry = queue.Context(i).window.entry;
        const progress::BuildSession* session = queue.Session(i);
        return cli::ReportOf(view, entry.empty() ? sources[i] : entry, session ? &session->Progress() : nullptr,
                             queue.LogFile(i), queue.OutputFile(i));
    };
    // Of this helper and printJson just one writes in a run, which keeps stdout to JSON lines
    // under --json.
    auto print = [&args](const std::string& text) {
        if (!args.json)
            Print(stdout, text);
    };
    auto printJson = [&args](const std::string& line) {
        if (args.json)
            Print(stdout, line + "\n");
    };
    printJson(cli::JsonStartLine(maps.size(), given.maps.size(), shardText));
    if (args.shard)
        print("orvane: share " + shardText + ": " + std::to_string(maps.size()) + " of the " +
              std::to_string(given.maps.size()) + " maps given\n");

    // Ctrl+C and the other requests to stop reach the event loop through a
    // handle it watches; the first stops the builds, a later one kills them.
    platform::StopRequests stopRequests;
    if (!stopRequests.Watching())
        return fail("can't watch for Ctrl+C: " + stopRequests.Error());
    // 0 until the first request, then that request's number for good; ExitStatus gets it at the
    // end, so a later request doesn't change the status.
    int stoppedBy = 0;
    QSocketNotifier signalNotifier(static_cast<qintptr>(stopRequests.Handle()), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &queue, [&] {
        // Takes whatever requests are waiting. Two that arrive together are handled in one pass:
        // the first stops the queue, the second kills it. This runs in the event loop, not in a
        // signal handler, so calling the queue is allowed.
        for (const int request : stopRequests.Take()) {
            if (stoppedBy == 0) {
                stoppedBy = request;
                queue.Stop();
            } else {
                queue.Kill();
            }
        }
    });

    const bool terminal = !args.json && platform::OutputIsTerminal();
    // Taken before the queue starts, as the state the first drawing is compared with. The two flag
    // lists have one place per entry, so no map may be added to the queue from here on.
    std::vector<MapView> shown = queue.Views();
    std::vector<bool> told(queue.Count(), false);
    std::vector<bool> pathTold(queue.Count(), false);
    int bars = 0;
    // Collects what is new since the last drawing and prints it in one write. Both the timer and
    // an ended map call it, at no fixed rate, so the lines must come from the difference to the
    // views shown before and from the flags, not from the number of calls.
    auto show = [&] {
        const std::vector<MapView> views = queue.Views();
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const bool ended = views[i].state == MapState::Ended || views[i].state == MapState::NotStarted;
            // Which path the map's build takes, once, before what it comes to.
            const bool pathNew = !views[i].buildPath.empty() && !pathTold[i];
            pathTold[i] = pathTold[i] || pathNew;
            if (args.json) {
                const cli::MapReport report = reportOf(i, views[i]);
                const cli::JsonMap map{report.name, report.mod, report.shown};
                if (pathNew)
                    lines.push_back(cli::JsonPathLine(map, views[i].buildPath));
                for (std::string& line : cli::JsonProgressLines(map, shown[i], views[i]))
                    lines.push_back(std::move(line));
                // The flag keeps the end line to one per map, however often an ended map is drawn
                // again. The summary reads it too, to add the end lines that are still missing.
                if (ended && !told[i]) {
                    told[i] = true;
                    lines.push_back(cli::JsonEndLine(report));
                }
                continue;
            }
            if (pathNew)
                lines.push_back(views[i].map + ": " + views[i].buildPath);
            if (terminal) {
                if (ended && !told[i]) {
                    told[i] = true;
                    lines.push_back(views[i].map + ": " +
                                    (views[i].state == MapState::NotStarted ? "Not built: " + views[i].problem
                                                                            : views[i].outcomeTitle));
                }
            } else {
                for (std::string& line : PlainLines(shown[i], views[i]))
                    lines.push_back(std::move(line));
            }
        }
        // Only after the loop, which needs the old views for each map's difference; without this
        // step the same progress lines would be printed at each tick.
        shown = views;
        if (terminal) {
            const std::vector<std::string> now = ProgressBars(views, platform::TerminalColumns());
            Print(stdout, Redraw(bars, lines, now));
            // Remembers how many bar lines are now on the screen, the number the next Redraw needs
            // to replace them.
            bars = static_cast<int>(now.size());
        } else {
            std::string text;
            for (const std::string& line : lines)
                text += line + "\n";
            Print(stdout, text);
        }
    };
    QTimer redraw;
    redraw.setInterval(terminal ? 200 : 250);
    QObject::connect(&redraw, &QTimer::timeout, &queue, show);
    // Draws an ended map right away instead of at the next tick. The queue's views must still be
    // read through show, so that the flags and the shown views stay right.
    QObject::connect(&queue, &BuildQueue::MapEnded, &queue, show);
    // The 0 only ends the event loop; its result is not used, and the status comes from ExitStatus
    // below.
    QObject::connect(&queue, &BuildQueue::AllEnded, &queue, [] { QCoreApplication::exit(0); });

    QueueOptions options;
    options.jobs = args.jobs;
    options.stopAtLeak = StoredStopAtLeak();
    options.play = args.play;
    // With --full the stored setting is not consulted, and it is not changed either.
    options.onlyWhatChanged = !args.full && StoredOnlyWhatChanged();
    options.portSetting = QueuePortSetting();
    // A share with no maps has nothing to wait for.
    if (queue.Count() > 0) {
        queue.Start(options);
        redraw.start();
        QCoreApplication::exec();
        redraw.stop();
    }

    // The bars go; what stays is a line per map.
    if (terminal)
        Print(stdout, Redraw(bars, {}, {}));
    // Read anew after the loop, since the views may have moved on after the last drawing, and with
    // an empty queue there was none.
    const std::vector<MapView> views = queue.Views();
    std::vector<cli::MapReport> reports;
    std::string summary;
    for (std::size_t i = 0; i < views.size(); ++i) {
        reports.push_back(reportOf(i, views[i]));
        // Only for maps whose end line the drawing did not print, so a reader of the JSON gets one
        // for each map and none twice.
        if (args.json && !told[i])
            summary += cli::JsonEndLine(reports.back()) + "\n";
        if (!args.json)
            summary += OutcomeLine(views[i], queue.LogFile(i), queue.OutputFile(i)) + "\n";
        // Part of the summary in text mode; under --json it goes to stderr instead, as it is not a
        // JSON line.
        const std::string playLine = views[i].map + ": the game did not start: " + queue.PlayProblem(i) + "\n";
        if (!queue.PlayProblem(i).empty() && !args.json)
            summary += playLine;
        else if (!queue.PlayProblem(i).empty())
            Print(stderr, "orvane: " + playLine);
    }
    Print(stdout, summary);
    stopRequests.Stop();
    int status = ExitStatus(views, stoppedBy);
    // Written whole at the end, after a stop as well, with what each map came to.
    if (!args.junit.empty()) {
        cli::JUnitRun run;
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
        run.timestamp = Timestamp(startClock);
        run.hostname = platform::HostName();
        const platform::WriteResult written =
            platform::WriteFileAtomically(args.junit, cli::JUnitXml(reports, run));
        if (!written.ok) {
            Print(stderr, "orvane: the JUnit report can't be written: " + written.errorText + ": " + args.junit + "\n");
            // A lost report turns a success into 1 but hides no other result: a run ended by
            // Ctrl+C keeps its 130.
            if (status == 0)
                status = 1;
        }
    }
    // Comes last because the status it carries may have been raised by the failed report just
    // above.
    printJson(cli::JsonSummaryLine(reports, args.junit, status));
    return status;
}

} // namespace buildqueue
