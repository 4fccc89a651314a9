#include "BuildChoice.h"

#include "EntityMatch.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace incremental {
namespace {

// How much of the build a change needs, in rising order.
enum class Need { Nothing, Entities, Light, Full };

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool IsLightClass(std::string_view className)
{
    return StartsWith(className, "light");
}

// The classes the game alone reads: the pickups, player starts and team
// entities of any mod by their prefix; the targets and infos the game
// knows by name, as another of those may be the compiler's.
bool IsGameOnlyClass(std::string_view className)
{
    constexpr std::array<std::string_view, 6> kPrefixes = {"item_", "weapon_", "ammo_", "holdable_", "info_player_",
                                                           "team_"};
    for (std::string_view prefix : kPrefixes) {
        if (StartsWith(className, prefix) && className.size() > prefix.size())
            return true;
    }
    constexpr std::array<std::string_view, 17> kNames = {
        "target_give",    "target_remove_powerups", "target_delay",    "target_speaker", "target_print",
        "target_laser",   "target_score",           "target_teleporter", "target_relay", "target_kill",
        "target_position", "target_location",       "target_push",     "info_null",      "info_notnull",
        "info_camp",      "misc_teleporter_dest"};
    return std::find(kNames.begin(), kNames.end(), className) != kNames.end();
}

// The classes whose entities BSPC reads when it computes the bots' routes
// (-reach, and -bsp2aas after the areas), each with why. Whatever one of
// them targets, or whatever targets one of them, makes routes too (see
// MapJudge::TouchesRoutes). Every entity with brushes or patches counts as
// well, whatever its class: BSPC reads the brush models' classes and keys
// (func_door, func_plat, func_bobbing, trigger_push, trigger_teleport, the
// team a trigger's bot_notteam keeps out), and an unknown mover is doubt.
// A point entity of any other class makes no route: the .aas stores areas,
// their settings and the routes between them, and bots find the other
// items, the player starts and the rest at run time from the map's
// entities.
bool IsRouteClass(std::string_view className)
{
    constexpr std::array<std::string_view, 30> kClasses = {
        // Teleporters: a trigger_teleport, or a trigger_multiple through a
        // target_teleporter, leads to the entity its target names (any
        // class: misc_teleporter_dest mostly, target_position seen too),
        // whose origin and angle decide where a bot lands.
        "trigger_teleport", "trigger_multiple", "target_teleporter", "misc_teleporter_dest",
        // Jump pads: a trigger_push's target (a target_position or
        // info_notnull) gives the launch; target_push launches the same way
        // where a trigger fires it.
        "trigger_push", "target_push", "target_position", "info_notnull",
        // Movers, which BSPC turns into elevator and bobbing routes, or
        // makes solid or open by their keys: doors, platforms, trains,
        // buttons and the rest of their kind, and the path_corner a train
        // follows (their brushes make them brush entities anyway; named
        // here for a point entity of such a class).
        "func_door", "func_door_rotating", "func_plat", "func_train", "func_button", "func_bobbing",
        "func_rotating", "func_pendulum", "func_static", "path_corner",
        // The items a bot rocket-jumps towards: BSPC marks the areas they
        // stand in (AAS_SetWeaponJumpAreaFlags) and makes rocket-jump routes
        // only into those areas. No other item's place is in the .aas.
        "item_armor_body", "item_armor_combat", "item_health_mega", "item_quad", "item_regen",
        "item_invulnerability", "weapon_grenadelauncher", "weapon_rocketlauncher", "weapon_lightning",
        "weapon_plasmagun", "weapon_railgun", "weapon_bfg"};
    return std::find(kClasses.begin(), kClasses.end(), className) != kClasses.end();
}

bool MakesRoutes(const EntityContent& entity)
{
    return entity.HasGeometry() || IsRouteClass(entity.className);
}

// The compiler's own entities (_decal, _skybox): what they target is theirs.
bool IsCompilerClass(std::string_view className)
{
    return StartsWith(className, "_");
}

// Keys on an entity other than a light that take the full build.
bool IsCompilerKey(std::string_view key)
{
    return StartsWith(key, "_") || key == "model" || key == "model2";
}

// What a reason calls one entity of a class, and several.
struct Noun {
    const char* one;
    const char* many;
};

Noun NounOf(std::string_view className, bool lightTarget)
{
    if (IsLightClass(className))
        return {"light", "lights"};
    if (lightTarget)
        return {"light target", "light targets"};
    if (className == "info_player_intermission")
        return {"intermission point", "intermission points"};
    if (StartsWith(className, "info_player_"))
        return {"player start", "player starts"};
    if (StartsWith(className, "team_")) {
        std::string lower(className);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return lower.find("flag") != std::string::npos ? Noun{"flag", "flags"} : Noun{"team spawn", "team spawns"};
    }
    if (StartsWith(className, "target_"))
        return {"target entity", "target entities"};
    if (StartsWith(className, "info_"))
        return {"info entity", "info entities"};
    if (className == "misc_teleporter_dest")
        return {"teleporter destination", "teleporter destinations"};
    return {"item", "items"};
}

// A class or key of the map as a reason shows it: on one line.
std::string Shown(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7f')
            c = ' ';
    }
    return shown;
}

// "a func_door", "an info_null".
std::string WithArticle(std::string_view word)
{
    const bool vowel = !word.empty() && std::string_view("aeiouAEIOU").find(word[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + Shown(word);
}

// "an entity of unknown class target_xyz2", "an entity without a class".
std::string UnknownEntity(std::string_view className)
{
    if (className.empty())
        return "an entity without a class";
    return "an entity of unknown class " + Shown(className);
}

// The keys whose values differ between two entities, in the order they
// first appear; a key given twice compares all its values in order.
std::vector<std::string> ChangedKeys(const EntityContent& before, const EntityContent& after)
{
    std::vector<std::string> keys;
    auto valuesOf = [](const EntityContent& entity, const std::string& key) {
        std::vector<std::uint64_t> values;
        for (const PairContent& pair : entity.pairs) {
            if (pair.key == key)
                values.push_back(pair.hash);
        }
        return values;
    };
    std::unordered_set<std::string> seen;
    for (const EntityContent* entity : {&before, &after}) {
        for (const PairContent& pair : entity->pairs) {
            if (!seen.insert(pair.key).second)
                continue;
            if (valuesOf(before, pair.key) != valuesOf(after, pair.key))
                keys.push_back(pair.key);
        }
    }
    return keys;
}

// "moved" when only the origin changed, "rotated" for only the angle, else
// "changed".
const char* VerbFor(const std::vector<std::string>& keys)
{
    bool origin = false;
    bool angle = false;
    for (const std::string& key : keys) {
        if (key == "origin")
            origin = true;
        else if (key == "angle" || key == "angles")
            angle = true;
        else
            return "changed";
    }
    if (origin)
        return "moved";
    return angle ? "rotated" : "changed";
}

// "ammo_cells moved outside the world", "item_health changed: no longer
// outside the world", "ammo_cells added outside the world".
std::string OutsideReason(std::string_view className, const char* verb, bool outside)
{
    const std::string who = className.empty() ? std::string("an entity without a class") : Shown(className);
    const std::string_view done(verb);
    if (done == "added")
        return who + " added outside the world";
    if (done == "removed")
        return who + " removed from outside the world";
    if (done == "moved")
        return who + (outside ? " moved outside the world" : " moved into the world");
    return who + " " + verb + (outside ? ": now outside the world" : ": no longer outside the world");
}

// "a, b and c"; past three, "a, b, c and 2 more".
std::string Listed(const std::vector<std::string>& words)
{
    constexpr std::size_t kMostListed = 3;
    const std::size_t listed = words.size() > kMostListed ? kMostListed : words.size();
    std::string text;
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " and " : ", ";
        text += Shown(words[i]);
    }
    if (listed < words.size())
        text += " and " + std::to_string(words.size() - listed) + " more";
    return text;
}

// The changes of a map, judged one by one: the first that needs a full
// build, else the counted changes that need light or entities only.
class MapJudge {
public:
    MapJudge(const MapContent& before, const MapContent& after)
        : m_before(before.entities)
        , m_after(after.entities)
    {
    }

    // Nothing::Nothing when the maps are alike.
    Need Judge()
    {
        if (m_before.empty() || m_after.empty() || m_before[0].className != "worldspawn" ||
            m_after[0].className != "worldspawn")
            return Full("the map's first entity is not the worldspawn");
        JudgeWorld(m_before[0], m_after[0]);
        if (m_full)
            return Need::Full;

        const std::span<const EntityContent> before = std::span(m_before).subspan(1);
        const std::span<const EntityContent> after = std::span(m_after).subspan(1);
        const std::optional<std::vector<EntityChange>> changes = EntityChanges(before, after, kMostEntityEdits);
        if (!changes)
            return Full("more entities changed than can be compared one by one");
        CollectTargets(before);
        CollectTargets(after);
        if (BrushEntitiesReordered(*changes, before, after))
            return Full("the order of the brush entities changed");
        for (const EntityChange& change : *changes) {
            const EntityContent* old = change.before >= 0 ? &before[static_cast<std::size_t>(change.before)] : nullptr;
            const EntityContent* now = change.after >= 0 ? &after[static_cast<std::size_t>(change.after)] : nullptr;
            JudgeEntity(old, now);
            if (m_full)
                return Need::Full;
        }
        return m_need;
    }

    const std::string& FullReason() const { return m_fullReason; }
    // An entity added, removed or changed made bot routes (TouchesRoutes).
    bool RoutesChanged() const { return m_routesChanged; }

    // The changes that need light first, then the others: "the worldspawn's
    // message changed, 2 items moved, 1 player start added".
    std::string Summary() const
    {
        constexpr std::size_t kMostListed = 4;
        std::vector<std::string> parts;
        for (Need need : {Need::Light, Need::Entities}) {
            for (const Item& item : m_items) {
                if (item.need != need)
                    continue;
                if (!item.text.empty())
                    parts.push_back(item.text);
                else
                    parts.push_back(std::to_string(item.count) + " " + (item.count == 1 ? item.noun.one : item.noun.many) +
                                    " " + item.verb);
            }
        }
        const bool more = parts.size() > kMostListed;
        if (more)
            parts.resize(kMostListed);
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? "" : ", ") + parts[i];
        return more ? text + " and more" : text;
    }

private:
    // A counted kind of change ("2 items moved"), or a worldspawn's (text).
    struct Item {
        Need need = Need::Entities;
        Noun noun{};
        const char* verb = "";
        std::size_t count = 0;
        std::string text;
    };

    Need Full(std::string reason)
    {
        if (!m_full) {
            m_full = true;
            m_fullReason = std::move(reason);
        }
        m_need = Need::Full;
        return Need::Full;
    }

    void Add(Need need, Noun noun, const char* verb)
    {
        m_need = std::max(m_need, need);
        for (Item& item : m_items) {
            if (item.text.empty() && item.need == need && std::string_view(item.noun.one) == noun.one &&
                std::string_view(item.verb) == verb) {
                ++item.count;
                return;
            }
        }
        m_items.push_back(Item{need, noun, verb, 1, {}});
    }

    void JudgeWorld(const EntityContent& before, const EntityContent& after)
    {
        if (before.brushes != after.brushes) {
            Full("a brush changed");
            return;
        }
        if (before.patches != after.patches) {
            Full("a patch changed");
            return;
        }
        if (before == after)
            return;
        const std::vector<std::string> keys = ChangedKeys(before, after);
        Need need = Need::Entities;
        for (const std::string& key : keys) {
            if (key == "message" || key == "music")
                continue;
            if (key == "_color" || key == "ambient" || key == "_ambient" || key == "_minlight" || key == "_floodlight") {
                need = Need::Light;
                continue;
            }
            Full("the worldspawn's " + Shown(key) + " changed");
            return;
        }
        m_need = std::max(m_need, need);
        Item item;
        item.need = need;
        item.text = keys.empty() ? std::string("the worldspawn's keys were reordered")
                                 : "the worldspawn's " + Listed(keys) + " changed";
        m_items.push_back(std::move(item));
    }

    // What lights, the compiler's own entities and the entities that make
    // routes target, in one map; and the names of the latter.
    void CollectTargets(std::span<const EntityContent> entities)
    {
        for (const EntityContent& entity : entities) {
            if (MakesRoutes(entity)) {
                if (entity.target != 0)
                    m_routeTargets.insert(entity.target);
                if (entity.targetName != 0)
                    m_routeNames.insert(entity.targetName);
            }
            if (entity.target == 0)
                continue;
            if (IsLightClass(entity.className))
                m_lightTargets.insert(entity.target);
            else if (IsCompilerClass(entity.className))
                m_compilerTargets.emplace(entity.target, entity.className);
        }
    }

    // An entity that makes routes, one that such an entity targets, or one
    // that targets such an entity, in the old map or the new one.
    bool TouchesRoutes(const EntityContent* entity) const
    {
        if (!entity)
            return false;
        return MakesRoutes(*entity) || (entity->targetName != 0 && m_routeTargets.count(entity->targetName) > 0) ||
               (entity->target != 0 && m_routeNames.count(entity->target) > 0);
    }

    bool NamedByLight(const EntityContent* entity) const
    {
        return entity && entity->targetName != 0 && m_lightTargets.count(entity->targetName) > 0;
    }

    // The class of a compiler's entity that targets this one; null when none does.
    const std::string* NamedByCompilerEntity(const EntityContent* entity) const
    {
        if (!entity || entity->targetName == 0)
            return nullptr;
        const auto found = m_compilerTargets.find(entity->targetName);
        return found == m_compilerTargets.end() ? nullptr : &found->second;
    }

    // A brush entity removed at one place and added unchanged at another.
    static bool BrushEntitiesReordered(const std::vector<EntityChange>& changes, std::span<const EntityContent> before,
                                       std::span<const EntityContent> after)
    {
        std::vector<const EntityContent*> gone;
        std::vector<const EntityContent*> come;
        for (const EntityChange& change : changes) {
            if (change.before >= 0 && before[static_cast<std::size_t>(change.before)].HasGeometry())
                gone.push_back(&before[static_cast<std::size_t>(change.before)]);
            if (change.after >= 0 && after[static_cast<std::size_t>(change.after)].HasGeometry())
                come.push_back(&after[static_cast<std::size_t>(change.after)]);
        }
        for (const EntityContent* old : gone) {
            for (const EntityContent* now : come) {
                if (*old == *now)
                    return true;
            }
        }
        return false;
    }

    // One entity removed (now null), added (old null) or changed.
    void JudgeEntity(const EntityContent* old, const EntityContent* now)
    {
        const EntityContent& any = now ? *now : *old;
        const std::string& className = any.className;
        const char* verb = !old ? "added" : !now ? "removed" : nullptr;
        std::vector<std::string> keys;
        if (old && now)
            keys = ChangedKeys(*old, *now);
        const char* shown = verb ? verb : "changed";

        if ((old && old->HasGeometry()) || (now && now->HasGeometry())) {
            Full(IsLightClass(className) ? std::string("a light with brushes or patches ") + shown
                                         : WithArticle(className.empty() ? "brush entity without a class" : className) +
                                               " " + shown);
            return;
        }
        if (className == "misc_model") {
            Full(std::string("a misc_model ") + shown);
            return;
        }
        // Where the compiler finds the map open to the void depends on where
        // the point entities stand, which -onlyents never looks at: any that
        // comes to stand outside the world, or leaves it, needs the full
        // build, which finds the leak or its end.
        const bool wasOutside = old && old->outsideWorld;
        const bool isOutside = now && now->outsideWorld;
        if (wasOutside != isOutside) {
            Full(OutsideReason(className, old ? (now ? VerbFor(keys) : "removed") : "added", isOutside));
            return;
        }
        if (TouchesRoutes(old) || TouchesRoutes(now))
            m_routesChanged = true;
        if (IsLightClass(className)) {
            Add(Need::Light, NounOf(className, false), verb ? verb : VerbFor(keys));
            return;
        }
        if (!IsGameOnlyClass(className)) {
            Full(UnknownEntity(className) + " " + shown);
            return;
        }
        if (verb) {
            for (const PairContent& pair : any.pairs) {
                if (IsCompilerKey(pair.key)) {
                    Full(WithArticle(className) + " with a " + Shown(pair.key) + " key " + verb);
                    return;
                }
            }
        } else {
            for (const std::string& key : keys) {
                if (IsCompilerKey(key)) {
                    Full("the " + Shown(key) + " key of " + WithArticle(className) + " changed");
                    return;
                }
            }
        }
        const std::string* aimer = NamedByCompilerEntity(old);
        if (!aimer)
            aimer = NamedByCompilerEntity(now);
        if (aimer) {
            Full(WithArticle(className) + " that " + WithArticle(*aimer) + " targets " + shown);
            return;
        }
        const bool named = NamedByLight(old) || NamedByLight(now);
        Add(named ? Need::Light : Need::Entities, NounOf(className, named), verb ? verb : VerbFor(keys));
    }

    const std::vector<EntityContent>& m_before;
    const std::vector<EntityContent>& m_after;
    std::unordered_set<std::uint64_t> m_lightTargets;
    std::unordered_map<std::uint64_t, std::string> m_compilerTargets;
    std::unordered_set<std::uint64_t> m_routeTargets;
    std::unordered_set<std::uint64_t> m_routeNames;
    bool m_routesChanged = false;
    std::vector<Item> m_items;
    Need m_need = Need::Nothing;
    bool m_full = false;
    std::string m_fullReason;
};

// The stages in the order they run, then any other.
std::vector<std::string> StageOrder(const StageLines& a, const StageLines& b)
{
    std::vector<std::string> order = {"BSP", "VIS", "LIGHT", "BSPC"};
    for (const StageLines* lines : {&a, &b}) {
        for (const auto& [stage, line] : *lines) {
            if (std::find(order.begin(), order.end(), stage) == order.end())
                order.push_back(stage);
        }
    }
    return order;
}

BuildChoice Choice(BuildPath path, std::string detail, bool aasExists = false)
{
    BuildChoice choice;
    choice.path = path;
    choice.reason = BuildPathName(path);
    if (!detail.empty())
        choice.reason += ": " + detail;
    choice.aasExists = aasExists;
    return choice;
}

} // namespace

BuildChoice KeepRoutes(BuildChoice choice, bool compilerHasFixAas)
{
    const bool shortPath = choice.path == BuildPath::EntitiesOnly || choice.path == BuildPath::EntitiesAndLight;
    if (!shortPath || !choice.aasExists || !choice.routesHold || !compilerHasFixAas || choice.fixAas)
        return choice;
    choice.fixAas = true;
    choice.reason += "; bots' routes kept";
    return choice;
}

const char* BuildPathName(BuildPath path)
{
    switch (path) {
    case BuildPath::UpToDate:
        return "up to date";
    case BuildPath::EntitiesOnly:
        return "entities only";
    case BuildPath::EntitiesAndLight:
        return "entities and light";
    case BuildPath::Full:
        break;
    }
    return "full";
}

BuildChoice ChooseBuild(const std::optional<BuildRecord>& record, const BuildNow& now)
{
    if (!record)
        return Choice(BuildPath::Full, "no record of an earlier build");
    if (!now.map)
        return Choice(BuildPath::Full, "the map can't be read");

    // BSPC on now that the last build didn't run: its .aas, if any, is not
    // of that build, and is made anew.
    bool bspcNew = false;
    for (const std::string& stage : StageOrder(record->stages, now.stages)) {
        const auto was = record->stages.find(stage);
        const auto is = now.stages.find(stage);
        if (was == record->stages.end() && is == now.stages.end())
            continue;
        // BSPC reads the compiled map and writes only the bots' areas:
        // whether it runs changes nothing the other stages make.
        if (stage == kBspcStage && (was == record->stages.end() || is == now.stages.end())) {
            bspcNew = is != now.stages.end();
            continue;
        }
        if (was == record->stages.end())
            return Choice(BuildPath::Full, "the last build ran no " + stage + " stage");
        if (is == now.stages.end())
            return Choice(BuildPath::Full, "the " + stage + " stage is off now");
        if (was->second != is->second)
            return Choice(BuildPath::Full, "the " + stage + " switches changed");
    }

    const std::string bsp = now.mapName + ".bsp";
    if (!now.outputs.bsp.exists)
        return Choice(BuildPath::Full, bsp + " is missing");
    if (now.outputs.bsp != record->outputs.bsp)
        return Choice(BuildPath::Full, bsp + " changed since the last build");
    const bool aasExists = now.bspcOn && !bspcNew && now.outputs.aas.exists;
    if (aasExists && now.outputs.aas != record->outputs.aas)
        return Choice(BuildPath::Full, now.mapName + ".aas changed since the last build");

    if (now.newestAsset > record->recordedAt - kAssetTimeSlack)
        return Choice(BuildPath::Full, "a shader or texture changed");

    MapJudge judge(record->map, *now.map);
    const Need need = judge.Judge();
    if (need == Need::Full)
        return Choice(BuildPath::Full, judge.FullReason());
    if (need != Need::Nothing) {
        BuildChoice choice = Choice(need == Need::Light ? BuildPath::EntitiesAndLight : BuildPath::EntitiesOnly,
                                    judge.Summary(), aasExists);
        choice.routesHold = aasExists && !judge.RoutesChanged();
        return choice;
    }
    if (now.bspcOn && !aasExists)
        return Choice(BuildPath::EntitiesOnly, bspcNew ? "the BSPC stage is on now" : now.mapName + ".aas is missing",
                      false);
    return Choice(BuildPath::UpToDate, {}, aasExists);
}

} // namespace incremental
