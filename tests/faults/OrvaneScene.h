#pragma once

// The build scene of the fault and resource tests: BSP alone, logging into a
// folder beside the game folder, and a main window with box.map selected.

#include "BuildScene.h"
#include "Registry.h"
#include "frmMain.h"

#include <QListWidget>
#include <QTest>

#include <filesystem>
#include <memory>

namespace faults {

namespace fs = std::filesystem;

class OrvaneScene : public testsupport::BuildScene {
public:
    OrvaneScene()
    {
        // BSP alone keeps each build short.
        registry::SaveSettingValue("VIS", "0");
        registry::SaveSettingValue("LIGHT", "0");
        UseLogging(Logs());
    }

    fs::path Logs() const { return Root() / "logs"; }
    fs::path Log() const { return Logs() / "build_box.log"; }
    fs::path SettingsFolder() const { return Config() / "Kestrova"; }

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
};

} // namespace faults
