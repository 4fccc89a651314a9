#pragma once

#include "BuildRecord.h"
#include "MapContent.h"

#include <cstdint>
#include <optional>
#include <string>

// Which path a build of a map takes, from the record of its last
// successful build and the build as it would run now. A pure function:
// the caller reads the record, the map and the files' states.
//
// Any doubt is a full build. What takes which path:
// - Full: no record; a map that doesn't read; any stage's command line
//   changed, a stage on now that the last build didn't run or off now that
//   it ran, but for BSPC, which changes nothing the others make (off now,
//   it doesn't run; on now, it makes the .aas anew, -bsp2aas); the .bsp
//   missing or not as the record left it, the .aas (with BSPC on) there but
//   not as the record left it; a shader or texture newer than the record
//   (NewestAssetTime, 2 s of slack for coarse file times); and in the map:
//   - any brush or patch of the world, and any entity with brushes or
//     patches (doors, triggers, movers, func_group), added, removed or
//     changed in any key; brush entities in another order (the compiler
//     numbers their models *1, *2, ... in file order); a light that gains
//     or loses brushes;
//   - a misc_model (its model is baked into the map);
//   - on any other entity but a light, a key starting with '_' (the
//     compiler's own keys: _decal, _lightmapscale, _celshader,
//     _castShadows, ...) or a "model" or "model2" key that is added,
//     removed or changed, or an entity with one added or removed (the game
//     reads these on its own entities, but one the compiler might read is
//     doubt);
//   - a worldspawn key other than those below (gridsize too: -onlyents
//     keeps the compiled map's grid size); a first entity that is not the
//     worldspawn;
//   - the compiler's own entities (classes starting with '_': _decal,
//     _skybox) and any entity one of them targets (a decal's aim);
//   - a point entity added, removed or changed that stands outside the
//     world's brushes and didn't before, or did and doesn't now (the map
//     checks' leak: EntityContent::outsideWorld), as -onlyents never finds
//     a leak nor its end ("full: ammo_cells moved outside the world"); one
//     outside that didn't change is no reason;
//   - an entity of any class not named below, one without a class, and
//     more entity changes than kMostEntityEdits.
// - Entities and light: light entities (class starting with "light":
//   light, lightJunior, ...) and any of their keys; an entity that a
//   light's "target" names, in the old map or the new one (a spotlight's
//   aim); the worldspawn's _color, ambient, _ambient, _minlight,
//   _floodlight.
// - Entities only: the worldspawn's message and music; entities of the
//   classes the game alone reads, that no light names: item_*, weapon_*,
//   ammo_*, holdable_*, info_player_*, team_* of any mod; of the target_*
//   and info_* classes those the game knows (target_give, _remove_powerups,
//   _delay, _speaker, _print, _laser, _score, _teleporter, _relay, _kill,
//   _position, _location, _push; info_null, info_notnull, info_camp), as
//   another (target_xyz2) may be read by the compiler; misc_teleporter_dest.
//   Class names match as written: another case is an unknown class.
// - Up to date: nothing of the above changed, and the outputs are as the
//   record left them.
//
// Entities are matched by content, not by number: an entity added in the
// middle of the file leaves those after it unchanged (EntityChanges). A
// removed and an added entity of one class at the same place are one entity
// changed ("1 item moved"); an entity whose class changes is the old one
// removed and the new one added, each judged by its class. Keys are
// compared key by key (a key given twice compares all its values in
// order); only "origin" changed is "moved", only "angle" or "angles"
// "rotated". Keys in another order are a change of no key: entities only.
//
// With BSPC on, a missing .aas doesn't stop a short path: BSPC then makes
// it whole (-bsp2aas) rather than only its reachability (-reach); with
// nothing else changed the path is "entities only: box.aas is missing"
// ("entities only: the BSPC stage is on now" when the last build ran no
// BSPC).
//
// With an .aas of the last build on a short path, the bots' routes in it
// hold for the new .bsp when no entity that makes a route was added,
// removed or changed (see MakesRoutes in BuildChoice.cpp: teleporters and
// their destinations, jump pads and their targets, the items bots rocket
// jump to, every brush entity, and whatever any of those targets or is
// targeted by): the .aas then needs only the new .bsp's checksum, which
// Q3Map2's -fixaas writes, in place of BSPC's -reach (KeepRoutes).
namespace incremental {

enum class BuildPath {
    UpToDate,         // nothing runs
    EntitiesOnly,     // BSP with -onlyents; BSPC -reach (or -bsp2aas without an .aas)
    EntitiesAndLight, // the same and LIGHT
    Full,             // every stage, as without a record
};

// The build as it would run now.
struct BuildNow {
    std::string mapName;           // "box": names the outputs in the reason
    std::optional<MapContent> map; // nothing when the map doesn't read
    StageLines stages;             // as BuildRecord::stages
    OutputStates outputs;
    std::int64_t newestAsset = 0;  // NewestAssetTime, nanoseconds since the epoch
    bool bspcOn = false;           // the BSPC stage runs
};

struct BuildChoice {
    BuildPath path = BuildPath::Full;
    // What the user reads: "up to date", "entities only: 2 items moved",
    // "entities and light: 1 light moved", "full: a brush changed".
    std::string reason;
    // With BSPC on, on any path but Full: an .aas as the record left it is
    // there, of a build that ran BSPC, so BSPC takes -reach; else -bsp2aas.
    bool aasExists = false;
    // With aasExists on a short path: no entity that makes a bot route was
    // added, removed or changed, so the routes of the .aas hold.
    bool routesHold = false;
    // The .aas takes the new .bsp's checksum (Q3Map2's -fixaas) in place of
    // BSPC's -reach: set by KeepRoutes only.
    bool fixAas = false;
};

BuildChoice ChooseBuild(const std::optional<BuildRecord>& record, const BuildNow& now);

// The choice with -fixaas in place of -reach when the routes hold and the
// compiler has -fixaas (its -help lists it); the reason then ends "; bots'
// routes kept" ("entities only: 1 item moved; bots' routes kept"). Any other
// choice comes back as it was.
BuildChoice KeepRoutes(BuildChoice choice, bool compilerHasFixAas);

// The path's name as the reasons begin: "up to date", "entities only", ...
const char* BuildPathName(BuildPath path);

// The stage key of BSPC, as StageLines name it.
inline constexpr const char* kBspcStage = "BSPC";

// Additions and removals of entities compared one by one; more is a full
// build (a changed entity counts two).
inline constexpr std::size_t kMostEntityEdits = 2000;
// A shader or texture up to this long before the record counts as newer:
// some file systems keep times to the second or two.
inline constexpr std::int64_t kAssetTimeSlack = 2'000'000'000;

} // namespace incremental
