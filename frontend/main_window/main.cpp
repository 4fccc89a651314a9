#include "frmMain.h"

#include "BaseGame.h"
#include "CheckCommand.h"
#include "CommandLine.h"
#include "CommandLineBuild.h"
#include "DrawCommand.h"
#include "FirstPaint.h"
#include "General.h"
#ifdef ORVANE_HAVE_PACKAGE
#include "PackageCommand.h"
#endif
#include "ProgramIcon.h"
#include "ProgramStyle.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "SingleInstance.h"
#include "WindowDisplay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// --draw makes a picture without a window: the offscreen platform needs no
// display, nor does it wait for one.
int DrawWithoutWindow(int argc, char* argv[], const cli::OrvaneArgs& args)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    mapview::DrawRequest request;
    request.map = args.map;
    request.lin = args.lin;
    request.view = mapview::ViewFromName(args.view).value_or(mapview::ViewAxis::Top);
    request.width = args.width;
    request.height = args.height;
    request.output = args.output;
    const std::string failure = mapview::DrawMapPicture(request);
    if (!failure.empty()) {
        std::fprintf(stderr, "orvane: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

// `orvane --build`: no window, so no display is needed, and no hand-over to
// a running window.
int BuildWithoutWindow(int argc, char* argv[], const cli::BuildArgs& args)
{
    QCoreApplication app(argc, argv);
    net::QtNotificationChannel socketChannel;
    return buildqueue::RunCommandLineBuild(args);
}

// The option among the arguments, before any "--" that ends the options.
bool Given(const std::vector<std::string>& args, const char* option)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == option)
            return true;
    }
    return false;
}

constexpr const char* kWindowlessHint = "orvane --help lists what runs without one";

} // namespace

int main(int argc, char* argv[])
{
    // --help and --version need no display, so they are answered before
    // the window toolkit starts.
    std::vector<std::string> rawArgs(argv + 1, argv + argc);
    const cli::OrvaneArgs early = cli::ParseOrvaneArgs(rawArgs);
    if (early.action == cli::OrvaneArgs::Action::Help) {
        std::fputs(cli::OrvaneUsage().c_str(), stdout);
        return 0;
    }
    if (early.action == cli::OrvaneArgs::Action::Version) {
        std::printf("%s\n", cli::OrvaneVersionText().c_str());
        return 0;
    }
    // --check needs no window toolkit at all, --draw no display; neither
    // goes to a running Orvane. Their mistakes are told before the toolkit
    // would look for a display, too.
    const bool windowless = std::any_of(rawArgs.begin(), rawArgs.end(), [](const std::string& arg) {
        return arg == "--draw" || arg == "--check" || arg == "--package";
    });
    if (early.action == cli::OrvaneArgs::Action::Error && windowless) {
        std::fprintf(stderr, "orvane: %s\nTry 'orvane --help'.\n", early.error.c_str());
        return 2;
    }
    if (early.action == cli::OrvaneArgs::Action::Check || early.action == cli::OrvaneArgs::Action::Package) {
        // Both look for the map's files in the base game the compiler reads:
        // the one Directory Options name, else that of the compiler's game.
        registry::SetSettingsProduct("Orvane");
        const std::string baseGame = build::CompilerBaseFolder(registry::GetSettingValue("BaseGame", ""),
                                                               registry::GetSettingValue("CompGame", ""));
#ifdef ORVANE_HAVE_PACKAGE
        if (early.action == cli::OrvaneArgs::Action::Check)
            return mapview::RunCheckCommand(early.map, stdout, package::AssetFindings(early.map, baseGame));
        package::PackageCommand command;
        command.map = early.map;
        command.output = early.output;
        command.allowMissing = early.allowMissing;
        command.baseGame = baseGame;
        return package::RunPackageCommand(command, stdout, stderr);
#else
        // Built without a zip library: the game's .pk3 files can't be read.
        if (early.action == cli::OrvaneArgs::Action::Check) {
            std::fprintf(stderr, "orvane: the map's textures, models and sounds are not checked: this build of "
                                 "Orvane can't read .pk3 files\n");
            return mapview::RunCheckCommand(early.map, stdout);
        }
        std::fprintf(stderr, "orvane: --package is not in this build of Orvane: it can't read or write .pk3 files\n");
        return 2;
#endif
    }
    if (early.action == cli::OrvaneArgs::Action::Draw)
        return DrawWithoutWindow(argc, argv, early);
    if (early.action == cli::OrvaneArgs::Action::Build)
        return BuildWithoutWindow(argc, argv, early.build);

    // --write-batch shows no window: the offscreen platform serves it with
    // or without a display. Everything else needs one; without it Orvane
    // says so in a line rather than leave the toolkit to abort.
    const bool writesBatch = Given(rawArgs, "--write-batch");
    if (writesBatch) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!ui::DisplayNamed(argc, argv)) {
        // Without a display there are no toolkit options to take out first.
        if (early.action == cli::OrvaneArgs::Action::Error) {
            std::fprintf(stderr, "orvane: %s\nTry 'orvane --help'.\n", early.error.c_str());
            return 2;
        }
        std::fprintf(stderr, "orvane: %s\n", ui::NoDisplayLine("Orvane", kWindowlessHint).c_str());
        return 1;
    }
    std::optional<ui::DisplayFailureGuard> displayGuard;
    displayGuard.emplace("orvane: " + ui::DisplayNotOpenedLine("Orvane", kWindowlessHint));
    QApplication app(argc, argv);
    displayGuard.reset();
    // The toolkit has taken its own options out of the arguments by now.
    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1))
        args.push_back(arg.toLocal8Bit().toStdString());
    const cli::OrvaneArgs parsed = cli::ParseOrvaneArgs(args);
    if (parsed.action == cli::OrvaneArgs::Action::Error) {
        std::fprintf(stderr, "orvane: %s\nTry 'orvane --help'.\n", parsed.error.c_str());
        return 2;
    }

    // Socket notifications reach their objects through the event loop; the
    // channel outlives every socket of the program.
    net::QtNotificationChannel socketChannel;
    registry::SetSettingsProduct("Orvane");
    ui::InstallProgramStyle();
    QApplication::setFont(ui::ProgramFont());

    if (parsed.action == cli::OrvaneArgs::Action::WriteBatch) {
        frmMain window;
        const build::Result<std::string> written = window.WriteBatchFor(parsed.map);
        if (!written) {
            std::fprintf(stderr, "orvane: %s\n", written.error().description.c_str());
            return 1;
        }
        std::printf("%s\n", written->c_str());
        return 0;
    }

    // A second start hands its map to the running window, which two copies
    // writing the same batch files and settings would only confuse.
    if (ui::SingleInstance::HandOver(QStringLiteral("orvane"), frmMain::StartRequest(parsed.map)))
        return 0;
    ui::SingleInstance instance(QStringLiteral("orvane"));
    instance.Listen();

    frmMain window;
    QObject::connect(&instance, &ui::SingleInstance::messageReceived, &window, &frmMain::TakeStartRequest);
    if (!parsed.map.empty())
        window.SelectMapOnStart(parsed.map);
    // The icon's pictures are read once the window shows.
    ui::AfterFirstPaint(&window, [] { QApplication::setWindowIcon(ui::ProgramIcon(QStringLiteral("orvane"))); });
    ui::QuitWhenFirstPaintedIfAsked(&window);
    window.show();
    return QApplication::exec();
}
