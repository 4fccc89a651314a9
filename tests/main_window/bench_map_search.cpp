// Benchmark: the main window's map search against a plain walk of the same
// tree to the same depth, in one run. Run with QT_QPA_PLATFORM=offscreen
// when there is no display.
#include "frmMain.h"

#include "Registry.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// 10 mods; in each maps/ holds 1,000 .map and 1,000 .bsp files, and
// textures/ holds 30 folders of 100 files: about 50,000 entries in all.
size_t MakeGameFolder(const fs::path& root)
{
    size_t entries = 0;
    for (int m = 0; m < 10; ++m) {
        fs::path mod = root / ("mod" + std::to_string(m));
        fs::create_directories(mod / "maps");
        for (int i = 0; i < 1000; ++i) {
            std::ofstream(mod / "maps" / ("map" + std::to_string(i) + ".map")) << "x";
            std::ofstream(mod / "maps" / ("map" + std::to_string(i) + ".bsp")) << "x";
            entries += 2;
        }
        for (int t = 0; t < 30; ++t) {
            fs::path tex = mod / "textures" / ("set" + std::to_string(t));
            fs::create_directories(tex);
            for (int i = 0; i < 100; ++i)
                std::ofstream(tex / ("tex" + std::to_string(i) + ".tga")) << "x";
            // The folder counts as well as its 100 files, so the 30 folders add 3,030 entries to
            // each mod.
            entries += 101;
        }
        entries += 4;
    }
    return entries;
}

// Lists every entry down to the depth the search enters.
size_t PlainWalk(const std::string& folder, int depth)
{
    // Names are appended to the folder as it stands, so it must end with a slash. A folder that
    // can't be opened counts as empty.
    size_t count = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    while (const dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        ++count;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems don't report a type, and a link reports only that it is one. stat()
        // follows the link, so a link to a folder is entered too.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            isDir = ::stat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        // The root is depth 0 and folders down to depth 3 are read: mod0 is 1, textures 2 and set0
        // 3, so the .tga files are counted.
        if (isDir && depth <= 2)
            count += PlainWalk(folder + name + "/", depth + 1);
    }
    ::closedir(dir);
    return count;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir config, game;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    registry::SetSettingsProduct("Orvane");
    registry::SaveSettingValue("RefreshOnStartup", "0");
    const std::string root = game.path().toStdString() + "/";
    size_t made = MakeGameFolder(root);
    registry::SaveSettingValue("GameDir", root);

    frmMain window(config.path().toStdString());
    window.show();
    QApplication::processEvents();

    // Rounds in turns, the fastest of each counted, so that a busy moment
    // of the machine doesn't decide the figure.
    constexpr int kRounds = 7;
    double walk = 1e9;
    double search = 1e9;
    size_t walked = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Every round starts from an empty list, as the first does.
        window.lstMaps->clear();
        QApplication::processEvents();
        auto t0 = std::chrono::steady_clock::now();
        walked = PlainWalk(root, 0);
        auto t1 = std::chrono::steady_clock::now();
        window.PopulateList();
        auto t2 = std::chrono::steady_clock::now();
        walk = std::min(walk, Seconds(t1 - t0));
        search = std::min(search, Seconds(t2 - t1));
    }
    std::printf("entries made: %zu, walked: %zu, listed: %d\n", made, walked, window.lstMaps->count());
    std::printf("fastest of %d rounds in turns:\n", kRounds);
    std::printf("plain walk:  %.4f s\n", walk);
    std::printf("map search:  %.4f s (%.2f us per entry)\n", search, search * 1e6 / static_cast<double>(walked));
    std::printf("ratio:       %.2fx (target: at most 1.3x)\n", search / walk);
    return window.lstMaps->count() == 10000 ? 0 : 1;
}
