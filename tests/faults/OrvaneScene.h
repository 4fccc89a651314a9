#pragma once

// The setting of a whole build through Orvane's main window, shared by the
// fault and resource tests: a program folder with the shipped definition
// files, a game folder with box.map, the stand-in compiler, the batch runner
// in a stand-in terminal, logging set up on a free port, and settings in a
// folder of their own.

#include "LoopbackPeer.h"
#include "Registry.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "frmMain.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace faults {

namespace fs = std::filesystem;

class OrvaneScene {
public:
    OrvaneScene()
        : m_root(m_dir.path().toStdString())
        , m_bin(platform::ExecutableFolder())
    {
        fs::create_directories(m_root / "app");
        for (const char* f : {"orvane.bdf", "custombat.bdf"})
            fs::copy_file(m_bin / f, App() / f);
        fs::create_directories(Game() / "baseq3/maps");
        fs::create_directories(Logs());
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", Game() / "baseq3/maps/box.map");

        // The terminal window is a stand-in that runs the batch runner directly.
        fs::create_directories(m_root / "terminal");
        fs::create_symlink(m_bin / "terminal-standin", m_root / "terminal" / "x-terminal-emulator");
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString((m_root / "terminal").string() + ":") + m_oldPath);

        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Config().string()));
        registry::SetSettingsProduct("Orvane");
        registry::SaveSettingValue("GameExe", (Game() / "quake3").string());
        registry::SaveSettingValue("GameDir", Game().string());
        registry::SaveSettingValue("Q3Map2", (m_bin / "q3map2-standin").string());
        for (const char* pause : {"PauseAfterBSP", "PauseAfterVis", "PauseAfterLight", "PauseAfterBSPC"})
            registry::SaveSettingValue(pause, "0");
        // BSP alone keeps each build short.
        registry::SaveSettingValue("VIS", "0");
        registry::SaveSettingValue("LIGHT", "0");
        m_port = loopback::UnusedPort();
        registry::SaveSettingValue("SetLog", "True");
        registry::SaveSettingValue("UseLogging", "1");
        registry::SaveSettingValue("Port", std::to_string(m_port));
        registry::SaveSettingValue("AutoIncrement", "1");
        registry::SaveSettingValue("LogDir", Logs().string() + "/");
        registry::SaveSettingValue("LogFilename", "build_%f");
    }

    ~OrvaneScene() { qputenv("PATH", m_oldPath); }
    OrvaneScene(const OrvaneScene&) = delete;
    OrvaneScene& operator=(const OrvaneScene&) = delete;

    fs::path Root() const { return m_root; }
    fs::path App() const { return m_root / "app"; }
    fs::path Game() const { return m_root / "game"; }
    fs::path Logs() const { return m_root / "logs"; }
    fs::path Log() const { return Logs() / "build_box.log"; }
    fs::path Config() const { return m_root / "config"; }
    fs::path SettingsFolder() const { return Config() / "Kestrova"; }
    fs::path Bin() const { return m_bin; }
    long Port() const { return m_port; }

    // A main window that has listed box.map and selected it.
    std::unique_ptr<frmMain> StartWithMapSelected() const
    {
        auto w = std::make_unique<frmMain>(App().string());
        w->show();
        w->activateWindow();
        if (!QTest::qWaitFor([&] { return w->lstMaps->count() == 1 && !w->IsSearching(); }, 10000))
            return nullptr;
        w->lstMaps->setCurrentItem(w->lstMaps->item(0));
        return w;
    }

private:
    QTemporaryDir m_dir;
    fs::path m_root;
    fs::path m_bin;
    QByteArray m_oldPath;
    long m_port = 0;
};

} // namespace faults
