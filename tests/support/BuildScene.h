#pragma once

// The setting of a build through Orvane's main window: a program folder with
// the shipped definition files, a game folder with box.map, the stand-in
// compiler, the batch runner in a stand-in terminal (on Windows in a console
// window of its own, as the program starts it), no pauses, and settings in a
// place of their own. Logging is set up on request. The test target
// defines ORVANE_TEST_DATA as the folder that holds box.map.

#include "LoopbackPeer.h"
#include "Registry.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "frmMain.h"
#ifdef _WIN32
#include "TestSettings.h"
#endif

#include <QByteArray>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class BuildScene {
public:
    explicit BuildScene(const std::string& gameFolder = "game")
        : m_root(m_dir.path().toStdString())
        , m_game(m_root / gameFolder)
        , m_bin(platform::ExecutableFolder())
    {
        namespace fs = std::filesystem;
        fs::create_directories(App());
        for (const char* f : {"orvane.bdf", "custombat.bdf"})
            fs::copy_file(m_bin / f, App() / f);
        fs::create_directories(m_game / "baseq3/maps");
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", m_game / "baseq3/maps/box.map");

        m_oldPath = qgetenv("PATH");
#ifdef _WIN32
        m_settings.Use("Orvane", QString::fromStdString(Config().string()));
#else
        // The terminal window is a stand-in that runs the batch runner directly.
        fs::create_directories(m_root / "terminal");
        fs::create_symlink(m_bin / "terminal-standin", m_root / "terminal" / "x-terminal-emulator");
        qputenv("PATH", QByteArray::fromStdString((m_root / "terminal").string() + ":") + m_oldPath);

        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Config().string()));
        registry::SetSettingsProduct("Orvane");
#endif
        registry::SaveSettingValue("GameExe", (m_game / "quake3").string());
        registry::SaveSettingValue("GameDir", m_game.string());
        registry::SaveSettingValue("Q3Map2", Tool("q3map2-standin").string());
        for (const char* pause : {"PauseAfterBSP", "PauseAfterVis", "PauseAfterLight", "PauseAfterBSPC"})
            registry::SaveSettingValue(pause, "0");
    }

    ~BuildScene() { qputenv("PATH", m_oldPath); }
    BuildScene(const BuildScene&) = delete;
    BuildScene& operator=(const BuildScene&) = delete;

    // Stores Logging Options that log into `folder` (made here) as
    // "build_<map>.log", on a free port with Auto Increment, and checks
    // "Use Logging".
    void UseLogging(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        m_port = loopback::UnusedPort();
        registry::SaveSettingValue("SetLog", "True");
        registry::SaveSettingValue("UseLogging", "1");
        registry::SaveSettingValue("Port", std::to_string(m_port));
        registry::SaveSettingValue("AutoIncrement", "1");
        registry::SaveSettingValue("LogDir", (folder / "").string());
        registry::SaveSettingValue("LogFilename", "build_%f");
    }

    // A main window that has listed box.map and selected it; null when the
    // list did not come.
    std::unique_ptr<frmMain> StartWithMapSelected() const
    {
        auto w = std::make_unique<frmMain>(App().string());
        w->show();
        if (!QTest::qWaitFor([&] { return w->lstMaps->count() == 1 && !w->IsSearching(); }, 10000))
            return nullptr;
        w->lstMaps->setCurrentItem(w->lstMaps->item(0));
        return w;
    }

    // The same window, also active, with the keyboard focus in the map list,
    // for tests that type as a user does; null when it did not get there.
    std::unique_ptr<frmMain> StartActive() const
    {
        auto w = StartWithMapSelected();
        if (!w)
            return nullptr;
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        w->lstMaps->setFocus();
        return w;
    }

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path App() const { return m_root / "app"; }
    std::filesystem::path Game() const { return m_game; }
    std::filesystem::path Config() const { return m_root / "config"; }
    std::filesystem::path Bin() const { return m_bin; }
    // A program of the bin folder, by its name without the system's ending.
    std::filesystem::path Tool(const std::string& name) const
    {
#ifdef _WIN32
        return m_bin / (name + ".exe");
#else
        return m_bin / name;
#endif
    }
    // The port UseLogging stored; 0 before it.
    long Port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    std::filesystem::path m_root;
    std::filesystem::path m_game;
    std::filesystem::path m_bin;
    QByteArray m_oldPath;
    long m_port = 0;
#ifdef _WIN32
    TestSettings m_settings;
#endif
};

} // namespace testsupport
