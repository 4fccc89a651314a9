#pragma once

// The build scene of the fault and resource tests: BSP alone, logging into a
// folder beside the game folder, and a main window with box.map selected.

#include "BuildScene.h"
#include "Registry.h"
#include "frmMain.h"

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
        // Each build of the unchanged map runs its stage again.
        registry::SaveSettingValue("OnlyWhatChanged", "0");
        UseLogging(Logs());
    }

    fs::path Logs() const { return Root() / "logs"; }
    fs::path Log() const { return Logs() / "build_box.log"; }
    fs::path SettingsFolder() const { return Config() / "Kestrova"; }

    // The main window with box.map selected, and active.
    std::unique_ptr<frmMain> StartWithMapSelected() const
    {
        auto w = BuildScene::StartWithMapSelected();
        if (w)
            w->activateWindow();
        return w;
    }
};

} // namespace faults
