#include "frmMain.h"

#include "General.h"
#include "HarkpostArgs.h"
#include "ProgramIcon.h"
#include "ProgramStyle.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "SessionLog.h"
#include "WindowDisplay.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // --help and --version need no display, so they are answered before
    // the window toolkit starts.
    const harkpost::HarkpostArgs early = harkpost::ParseHarkpostArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (early.action == harkpost::HarkpostArgs::Action::Help) {
        std::fputs(harkpost::HarkpostUsage().c_str(), stdout);
        return 0;
    }
    if (early.action == harkpost::HarkpostArgs::Action::Version) {
        std::printf("%s\n", harkpost::HarkpostVersionText().c_str());
        return 0;
    }

    // Harkpost is its window: without a display it says so in a line
    // rather than leave the toolkit to abort.
    if (!ui::DisplayNamed(argc, argv)) {
        // Without a display there are no toolkit options to take out first.
        if (early.action == harkpost::HarkpostArgs::Action::Error) {
            std::fprintf(stderr, "harkpost: %s\nTry 'harkpost --help'.\n", early.error.c_str());
            return 2;
        }
        std::fprintf(stderr, "harkpost: %s\n", ui::NoDisplayLine("Harkpost", "").c_str());
        return 1;
    }
    std::optional<ui::DisplayFailureGuard> displayGuard;
    displayGuard.emplace("harkpost: " + ui::DisplayNotOpenedLine("Harkpost", ""));
    QApplication app(argc, argv);
    displayGuard.reset();
    // The toolkit has taken its own options out of the arguments by now.
    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1))
        args.push_back(arg.toLocal8Bit().toStdString());
    const harkpost::HarkpostArgs parsed = harkpost::ParseHarkpostArgs(args);
    if (parsed.action == harkpost::HarkpostArgs::Action::Error) {
        std::fprintf(stderr, "harkpost: %s\nTry 'harkpost --help'.\n", parsed.error.c_str());
        return 2;
    }

    // Socket notifications reach their objects through the event loop; the
    // channel outlives every socket of the program.
    net::QtNotificationChannel socketChannel;
    registry::SetSettingsProduct(harkpost::kProductName);
    ui::InstallProgramStyle();
    QApplication::setFont(ui::ProgramFont());
    QApplication::setWindowIcon(ui::ProgramIcon(QStringLiteral("harkpost")));
    frmMain window({}, nullptr, parsed.port);
    window.show();
    return QApplication::exec();
}
