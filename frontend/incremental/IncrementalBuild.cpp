/*
 * Chooses how much of a map's build has to run, cuts the full plan down to that, and keeps the
 * record the next build compares with. The constructor gathers stage lines and paths and settles
 * the cases that are full at once. Then either Decide or ReadContentAside reads the map, noting
 * the file's state before its content; Apply shapes the plan, and Ended stores the record or
 * forgets it. The content and that state pass through members, so one of the two readers must run
 * before Ended for a record to be stored.
 */
#include "IncrementalBuild.h"

#include "AssetTime.h"
#include "BaseGame.h"
#include "CompilerModes.h"
#include "MapEntry.h"
#include "PlanChanges.h"
#include "TextUtil.h"

#include <chrono>

namespace incremental {
namespace {

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool Holds(const build::BuildPlan& plan, build::Stage stage)
{
    for (const build::PlannedStage& planned : plan.stages) {
        if (planned.stage == stage)
            return true;
    }
    return false;
}

// Swaps the file's extension, or appends when it has none. A dot before the last slash belongs to
// a folder: "maps/dm1.map" gives "maps/dm1.bsp", while "maps.v2/dm1" gives "maps.v2/dm1.bsp".
std::string WithEnding(const std::string& mapPath, const char* ending)
{
    const std::size_t slash = mapPath.find_last_of("/\\");
    const std::size_t dot = mapPath.find_last_of('.');
    const std::size_t end = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? mapPath.size()
                                                                                                     : dot;
    return mapPath.substr(0, end) + ending;
}

// A BaseGame setting that can stand in quotes on a batch line; any other
// keeps BSPC's -reach, which doesn't need it.
bool BaseGameFits(std::string_view baseGame)
{
    for (char c : baseGame) {
        if (c == '"' || static_cast<unsigned char>(c) < ' ')
            return false;
    }
    return true;
}

} // namespace

StageLines StageLinesOf(const build::BuildPlan& plan)
{
    StageLines lines;
    const build::PerStage<std::optional<std::string>> comparable = build::ComparableStageLines(plan);
    for (std::size_t i = 0; i < comparable.size(); ++i) {
        // A stage without a line gets no entry rather than an empty one, so a stage that is off
        // never looks like one whose line is empty.
        if (comparable[i])
            lines[build::StageKey(static_cast<build::Stage>(i))] = *comparable[i];
    }
    return lines;
}

std::vector<std::filesystem::path> AssetFolders(const std::string& gameDir, const std::string& mod,
                                                const std::string& baseGame, const std::string& compGame)
{
    const std::string base = build::CompilerBaseFolder(baseGame, compGame);
    const std::filesystem::path root(gameDir);
    std::vector<std::filesystem::path> folders{root / mod};
    // Compared in any case, so a map of the base game itself, as "BaseQ3" beside "baseq3", doesn't
    // have its folder listed twice.
    if (text::LowerCase(mod) != text::LowerCase(base))
        folders.push_back(root / base);
    return folders;
}

build::BuildPlan ShortPlan(build::BuildPlan full, const BuildChoice& choice, std::string_view baseGame)
{
    using build::Stage;
    const BuildPath path = choice.path;
    switch (path) {
    case BuildPath::Full:
        return full;
    case BuildPath::UpToDate:
        for (Stage stage : {Stage::Bsp, Stage::Vis, Stage::Light, Stage::Bspc})
            full = build::SkipStage(std::move(full), stage);
        return full;
    case BuildPath::EntitiesOnly:
    case BuildPath::EntitiesAndLight:
        break;
    }
    // With -onlyents Q3Map2 replaces just the entities in the compiled map that is already there.
    // The geometry stays, so the visibility data still fits and VIS can be skipped; LIGHT is
    // skipped too unless the path asks for it.
    full = build::AddStageSwitch(std::move(full), Stage::Bsp, "-onlyents");
    full = build::SkipStage(std::move(full), Stage::Vis);
    if (path == BuildPath::EntitiesOnly)
        full = build::SkipStage(std::move(full), Stage::Light);
    // Both shortcuts start from bot areas that already exist. Without an .aas neither applies, and
    // BSPC keeps the line the full plan gave it.
    if (choice.aasExists && choice.fixAas)
        full = build::FixAasInsteadOfBspc(std::move(full), baseGame);
    else if (choice.aasExists)
        full = build::ReachInsteadOfBsp2aas(std::move(full));
    return full;
}

IncrementalBuild::IncrementalBuild(const build::ChoiceRecord& choices, IncrementalMode mode,
                                   std::filesystem::path recordsFolder)
    : m_mode(mode)
    , m_folder(std::move(recordsFolder))
    , m_startedAt(Now())
{
    // Set before any early return, so a build that stops being examined at any point below is a
    // full one.
    m_choice.path = BuildPath::Full;
    const build::CommandContext& context = choices.context;
    if (context.window.kind != build::BuildKind::Full)
        return;
    const build::Result<std::string> name = build::MapName(context.window.entry, context.separator);
    const build::Result<std::string> mod = build::ModFolder(context.window.entry, context.separator);
    // The port leaves the comparable lines; any will do.
    const build::Result<build::BuildPlan> plan = build::MakeBuildPlan(choices, 0);
    if (!name || !plan)
        return;
    // From here on the build keeps a record, even when it turns out full. The returns above leave
    // this false, and Decide, ReadContentAside and Ended then do nothing.
    m_keepsRecord = true;
    m_mapName = *name;
    m_mapPath = build::MapPath(context.window.entry, context.settings.gameDir, context.separator);
    m_bsp = WithEnding(m_mapPath, ".bsp");
    m_aas = WithEnding(m_mapPath, ".aas");
    // A mod that can't be told doesn't stop the build from keeping a record; it only leaves the
    // list of asset folders empty.
    if (mod)
        m_gameFolders =
            AssetFolders(context.settings.gameDir, *mod, context.settings.baseGame, context.settings.compGame);
    m_stages = StageLinesOf(*plan);
    m_bspcOn = Holds(*plan, build::Stage::Bspc);
    m_q3map2 = context.settings.q3map2;
    m_baseGame = context.settings.baseGame;
    // Without a BSP stage no entity can reach the compiled map: only "up to
    // date" or the full build are right, and the full build is what the
    // choices run anyway.
    if (!Holds(*plan, build::Stage::Bsp))
        m_mode = IncrementalMode::Full;
    if (m_mode == IncrementalMode::Full) {
        // Tests the parameter, not m_mode, which may just have been changed to Full because the
        // BSP stage is off.
        m_choice.reason = mode == IncrementalMode::Full ? "full: every stage asked for" : "full: the BSP stage is off";
        return;
    }
    // Without a record there is nothing to compare: full, told at once,
    // the map read only to be recorded.
    std::error_code error;
    // The error code keeps a folder that can't be read from throwing; it counts as having no
    // record, which leads to a full build.
    if (!std::filesystem::exists(RecordFile(m_folder, m_mapPath), error)) {
        m_hasRecord = false;
        m_choice.reason = "full: no record of an earlier build";
    }
}

IncrementalBuild::~IncrementalBuild()
{
    // Waiting is allowed only on a valid future. This one is invalid when no read was started and
    // after Ended has taken the result.
    if (m_aside.valid())
        m_aside.wait();
}

bool IncrementalBuild::NeedsDecision() const
{
    return m_keepsRecord && m_mode == IncrementalMode::OnlyWhatChanged && m_hasRecord;
}

void IncrementalBuild::Decide()
{
    if (!NeedsDecision())
        return;
    const RecordRead record = ReadRecord(m_folder, m_mapPath);
    BuildNow now;
    now.mapName = m_mapName;
    // Read after the record: a map saved meanwhile is then newer than what
    // the record compares, never older.
    m_mapState = FileStateOf(m_mapPath);
    // The recorded content lets the reader reuse entities whose text is unchanged. Without a
    // usable record the pointer is null and the whole map is parsed.
    now.map = ReadMapContent(m_mapPath, record.record ? &record.record->map : nullptr);
    now.stages = m_stages;
    now.outputs = {FileStateOf(m_bsp), FileStateOf(m_aas)};
    now.newestAsset = NewestAssetTime(m_gameFolders);
    now.bspcOn = m_bspcOn;
    // Kept for Ended to store. If the map couldn't be read this stays empty, and Ended forgets the
    // record instead.
    m_content = now.map;
    m_compared = true;
    m_choice = ChooseBuild(record.record, now);
    if (!record.record && !record.problem.empty())
        m_choice.reason = "full: " + record.problem;
    // Only a short build whose routes hold asks the compiler what it can do.
    if (m_choice.routesHold && BaseGameFits(m_baseGame))
        m_choice = KeepRoutes(std::move(m_choice), CompilerHasFixAas(m_q3map2));
}

void IncrementalBuild::ReadContentAside()
{
    // Content that Decide has read is not read again, and a second call doesn't replace a read
    // that is still running.
    if (!m_keepsRecord || m_aside.valid() || m_content)
        return;
    m_mapState = FileStateOf(m_mapPath);
    // The path is captured by copy, so the thread uses no member of this object while the build
    // goes on.
    m_aside = std::async(std::launch::async, [path = m_mapPath] { return ReadMapContent(path); });
}

build::BuildPlan IncrementalBuild::Apply(build::BuildPlan full) const
{
    return ShortPlan(std::move(full), m_choice, m_baseGame);
}

std::string IncrementalBuild::Ended(bool succeeded)
{
    if (!m_keepsRecord || m_ended)
        return {};
    // Set before any work, so a second call returns empty and can't forget the record the first
    // one stored.
    m_ended = true;
    // Blocks until the read is done, then leaves the future invalid, so the destructor has nothing
    // to wait for.
    if (m_aside.valid())
        m_content = m_aside.get();
    // A map saved while it was built may hold what the compiled map
    // doesn't: recording that content would call a stale map up to date.
    if (!succeeded || !m_content || FileStateOf(m_mapPath) != m_mapState) {
        const platform::WriteResult forgotten = ForgetRecord(m_folder, m_mapPath);
        return forgotten.ok ? std::string() : forgotten.errorText;
    }
    BuildRecord record;
    record.map = std::move(*m_content);
    m_content.reset();
    // The full plan's lines, even after a short build: the next build compares its own full lines
    // with these, and "-onlyents" or a skipped stage would look like changed settings.
    record.stages = m_stages;
    // Read again here because the build has just written them; the states Decide saw are out of
    // date.
    record.outputs = {FileStateOf(m_bsp), FileStateOf(m_aas)};
    record.recordedAt = m_startedAt;
    const platform::WriteResult stored = StoreRecord(m_folder, m_mapPath, record);
    return stored.ok ? std::string() : stored.errorText;
}

} // namespace incremental
